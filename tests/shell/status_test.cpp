/*
 * Checks how the shell's status icons and animations look at chosen moments of a clock that the
 * tests move themselves. A window rebuilds its content from a callback on every render; a test
 * advances the clock, lets the pending work finish and then reads the primitives of the last
 * frame, so sizes, rotation and opacity are compared as numbers and not as pixels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "controls/controls.h"
#include "main/arrive.h"
#include "main/assets.h"
#include "main/shell_state.h"
#include "theme/theme.h"
#include "ui/assets.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "ui/test_app_context.h"
#include "ui/window.h"
#include "zoom/zoom.h"

using namespace std::chrono_literals;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A window drawing whatever the test builds, with the built-in icons.
struct Shown {
    // Called again for each render, so whatever a test captures by reference has to outlive the
    // window.
    std::function<ui::AnyElement()> build;
    ui::AnyElement render(ui::Window&, ui::Context<Shown>&) {
        return ui::div().size_full().flex_row().items_start().child(build());
    }
};

// The asset source is set before the window opens, so the first frame can already load its icons.
// Keep cx alive for as long as the returned window is used.
ui::Window& show(ui::TestAppContext& cx, std::function<ui::AnyElement()> build) {
    ui::set_asset_source(&Assets::load);
    return cx.open_window({200, 100}, [build](ui::Window&, ui::App& app) {
        return app.new_entity<Shown>([build](ui::Context<Shown>&) { return Shown{build}; });
    });
}

// Copies the icons out in scene order, so the result stays valid after the window draws another
// frame.
std::vector<ui::SvgPrimitive> icons(const ui::Window& window) {
    std::vector<ui::SvgPrimitive> out;
    for (const ui::Primitive& p : window.last_frame()->scene().primitives)
        if (auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape)) out.push_back(*svg);
    return out;
}

struct Zoomed {
    explicit Zoomed(float level) { zoom::LEVEL = level; }
    // Runs even when a failed assertion leaves the test early, so the next test starts at zoom 1.
    ~Zoomed() { zoom::LEVEL = 1.0f; }
};

}  // namespace

TEST(ShellState, OneIconPerActivity) {
    const Theme theme = Theme::dark();
    const ui::Hsla given = theme.accent;
    // Running and Waiting take the given colour at 16 pixels; Failed is 12 and muted whatever is
    // given. Sizes are after zooming, so Failed at zoom 2 is 24.
    struct Case {
        state::Activity activity;
        float zoom;
        int icons;
        float size;
        ui::Hsla colour;
    };
    using A = state::Activity;
    const Case cases[] = {
        {A::Running, 1.0f, 1, 16, given},      {A::Waiting, 1.0f, 1, 16, given},
        {A::Failed, 1.0f, 1, 12, theme.muted}, {A::Quiet, 1.0f, 0, 0, {}},
        {A::Running, 1.5f, 1, 24, given},      {A::Failed, 2.0f, 1, 24, theme.muted},
    };
    for (const Case& c : cases) {
        Zoomed zoomed(c.zoom);
        ui::TestAppContext cx;
        ui::Window& window = show(cx, [&] { return shell_state(c.activity, given, theme); });
        const auto drawn = icons(window);
        ASSERT_EQ(static_cast<int>(drawn.size()), c.icons) << int(c.activity);
        // Quiet has been fully checked by the count of 0, and there is no first icon to read.
        if (drawn.empty()) continue;
        EXPECT_FLOAT_EQ(drawn[0].bounds.size.width, c.size) << int(c.activity);
        EXPECT_FLOAT_EQ(drawn[0].bounds.size.height, c.size) << int(c.activity);
        EXPECT_EQ(drawn[0].color, c.colour) << int(c.activity);
    }
}

TEST(RunningIn, TurnsOncePerPeriodAtThirtyFrames) {
    ui::TestAppContext cx;
    ui::Window& window = show(cx, [] { return controls::running_in(ui::hsla(0, 0, 0.5f)); });
    struct Step {
        std::chrono::milliseconds advance;
        float turns;
    };
    // Each advance adds to the ones before: the totals are 0, 100, 300, 400 and 1300 ms. With a
    // turn of 400 ms, the last is 3.25 turns and shows as a quarter.
    const Step steps[] = {{0ms, 0}, {100ms, 0.25f}, {200ms, 0.75f}, {100ms, 0}, {900ms, 0.25f}};
    for (const Step& s : steps) {
        cx.advance_clock(s.advance);
        cx.run_until_parked();
        const auto drawn = icons(window);
        ASSERT_EQ(drawn.size(), 1u);
        // Whole turns are taken off before comparing, as the rotation may keep growing past one
        // turn.
        EXPECT_NEAR(std::fmod(drawn[0].rotation, 2 * kPi), 2 * kPi * s.turns, 1e-3)
            << s.advance.count();
        EXPECT_FLOAT_EQ(drawn[0].bounds.size.width, 16);
        ASSERT_TRUE(window.last_frame()->next_frame());
    }
    // Never more than 30 frames a second.
    const auto now = window.last_frame()->next_frame().value();
    cx.advance_clock(1ms);
    cx.run_until_parked();
    EXPECT_EQ(window.last_frame()->next_frame().value(), now);
}

TEST(Arrive, SlidesUpAndFadesInOnlyWhenAsked) {
    Zoomed zoomed(1.5f);
    auto item = [] {
        return ui::div().id("item").w(ui::px(40)).h(ui::px(10)).bg(ui::hsla(0, 1, 0.5f));
    };
    {
        ui::TestAppContext cx;
        // Without the request to animate, the item sits at its final place at once, has no wrapper
        // with the arrive id and asks for no further frame.
        ui::Window& still = show(cx, [&] { return arrive("turn-1", false, 200, item()); });
        EXPECT_FLOAT_EQ(still.bounds_of("item")->origin.y, 0);
        EXPECT_FALSE(still.has_id("arrive-turn-1"));
        EXPECT_FALSE(still.last_frame()->next_frame());
    }
    ui::TestAppContext cx;
    ui::Window& window = show(cx, [&] { return arrive("turn-1", true, 200, item()); });
    struct Step {
        std::chrono::milliseconds advance;
        float progress;  // eased
    };
    // Frames come at 60 a second: 50 ms and 100 ms fall on frames.
    const Step steps[] = {{0ms, 0}, {50ms, 0.7626953f}, {50ms, 0.96875f}, {100ms, 1}, {300ms, 1}};
    for (const Step& s : steps) {
        cx.advance_clock(s.advance);
        cx.run_until_parked();
        // The slide starts 4 pixels low, times the zoom of 1.5, so 6; at 50 ms about 1.42 are
        // left.
        EXPECT_NEAR(window.bounds_of("item")->origin.y, (1 - s.progress) * 4 * 1.5f, 1e-3)
            << s.advance.count();
        const auto& primitives = window.last_frame()->scene().primitives;
        ASSERT_FALSE(primitives.empty());
        EXPECT_NEAR(primitives.back().opacity, s.progress, 1e-3) << s.advance.count();
    }
    // Once the run is over no frame is due, so a finished arrival does not keep the window
    // redrawing.
    EXPECT_FALSE(window.last_frame()->next_frame());
}
