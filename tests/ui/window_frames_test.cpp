/*
 * Checks when a window draws, using a test clock that moves only when told to. The view counts its
 * own renders, and the tests compare that count before and after advancing the clock: it must stay
 * put while nothing changes and rise at the capped rate while an animation runs.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ui/animation.h"
#include "ui/div.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace {

using namespace std::chrono_literals;
using ui::div;
using ui::px;

// A button with a tooltip and, while `spinning`, an endless spinner.
struct Toolbar {
    bool spinning = false;
    int renders = 0;
    float angle = 0;

    ui::AnyElement render(ui::Window&, ui::Context<Toolbar>&) {
        ++renders;
        return div()
            .size_full()
            .child(div().id("button").size(px(40)).tooltip([] { return ui::AnyElement("Attach"); }))
            .when(spinning, [this](ui::Div d) {
                return d.child(ui::with_animation("spinner", "",
                                                  ui::Animation{400ms}.repeating().at_most_fps(30),
                                                  div().size(px(16)), [this](ui::Div s, float t) {
                                                      angle = t;
                                                      return s;
                                                  }));
            });
    }
};

TEST(WindowFrames, TooltipWaitsOnTheClockAndIdleStaysIdle) {
    ui::TestAppContext cx;
    auto view = cx.new_entity<Toolbar>([](ui::Context<Toolbar>&) { return Toolbar{}; });
    ui::Window& window = cx.open_window({300, 200}, [&](ui::Window&, ui::App&) { return view; });
    cx.move_mouse(window, {20, 20});
    cx.advance_clock(400ms);
    // Still hidden at 400 ms and shown at 500 ms, so the delay must lie between the two.
    EXPECT_FALSE(window.has_text("Attach"));
    cx.advance_clock(100ms);
    EXPECT_TRUE(window.has_text("Attach"));
    // Shown and still: no more frames.
    const int renders = view.read(cx).renders;
    cx.advance_clock(2s);
    EXPECT_EQ(view.read(cx).renders, renders);
    // Outside the 40-pixel button, which hides the tooltip without any wait.
    cx.move_mouse(window, {200, 150});
    EXPECT_FALSE(window.has_text("Attach"));
}

TEST(WindowFrames, ARunningAnimationDrawsAtItsRateAndStopsWhenGone) {
    ui::TestAppContext cx;
    auto view = cx.new_entity<Toolbar>([](ui::Context<Toolbar>&) { return Toolbar{}; });
    ui::Window& window = cx.open_window({300, 200}, [&](ui::Window&, ui::App&) { return view; });
    view.update(cx, [](Toolbar& t, ui::Context<Toolbar>& c) {
        t.spinning = true;
        c.notify();
    });
    cx.run_until_parked();
    // Counted once pending work is done, so the redraw asked for by `notify` isn't taken for an
    // animation frame.
    const int before = view.read(cx).renders;
    cx.advance_clock(1s);
    const int drawn = view.read(cx).renders - before;
    // One second at 30 frames a second is about 30 renders, with some slack at the ends. A single
    // 400 ms pass would give only about 12, so the range also shows that the animation repeats.
    EXPECT_GE(drawn, 28);
    EXPECT_LE(drawn, 31);
    view.update(cx, [](Toolbar& t, ui::Context<Toolbar>& c) {
        t.spinning = false;
        c.notify();
    });
    cx.run_until_parked();
    // Again read after the last requested redraw; from here a single extra render means the
    // animation is still asking for frames.
    const int after = view.read(cx).renders;
    cx.advance_clock(1s);
    EXPECT_EQ(view.read(cx).renders, after);
    (void)window;
}

}  // namespace
