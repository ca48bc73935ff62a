/*
 * Drives pop-up windows, title-bar dragging, file drops and the clipboard through two small views.
 * The window tests open a window on a view entity, then change the entity or send the window
 * input. Queued work such as redraws and closing is let finish with run_until_parked before its
 * results are read. After a window may have closed, a WindowHandle is asked about it instead of
 * the old reference. The clipboard test stands apart: it goes through the system services and so
 * sets up the GUI application first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/clipboard.h"
#include "ui/div.h"
#include "ui/gui_application.h"
#include "ui/services.h"
#include "ui/test_app_context.h"
#include "ui/window.h"
#include "ui/window_handle.h"

namespace {

using ui::div;
using ui::px;

// A pop-up whose content grows by `lines` rows of 22 px; it fits its window to its content.
struct Panel {
    int lines = 1;
    std::vector<std::string> log;

    // The outer div fills the window, while the inner one is flex_none and keeps its natural
    // height. The measured child therefore tells what the content needs, however tall the window
    // is at that moment. Two rows need 16 + 2 * 22 + 16 = 76.
    ui::AnyElement render(ui::Window& window, ui::Context<Panel>& cx) {
        std::vector<ui::AnyElement> rows;
        for (int i = 0; i < lines; ++i) rows.push_back(div().h(px(22)));
        return div()
            .size_full()
            .on_children_laid_out(cx.listener([](Panel&, const std::vector<ui::Bounds>& kids,
                                                 ui::Window& w, ui::Context<Panel>&) {
                // The tree has one child, the padded column; with any other count there is no
                // single height to fit.
                if (kids.size() != 1) return;
                // Rounding up gives a fractional content height a whole pixel rather than cutting
                // its last row.
                const float wanted = std::ceil(kids[0].size.height);
                // The comparison ends the cycle: a resize leads to another layout, which comes
                // back here, finds equal heights and stops. The width is passed through unchanged.
                if (wanted != w.viewport_size().height) w.resize({w.viewport_size().width, wanted});
            }))
            .child(div().flex_none().p(px(16)).children(std::move(rows)));
        (void)window;
    }
};

// The height of 118 differs from the 54 that one row needs, so a window later found at 54 was
// resized by its own content.
ui::WindowOptions pop_up() {
    ui::WindowOptions o;
    o.kind = ui::WindowKind::PopUp;
    o.size = {560, 118};
    o.resizable = false;
    o.title = "Quick";
    return o;
}

TEST(PopUpWindow, OpensActiveFitsItsContentAfterTheFrameAndClosesOnLosingActivation) {
    ui::TestAppContext cx;
    // Keeps the app running after its only window closes, so the last checks meet a closed window
    // and not a quitting app.
    cx.set_quit_when_last_window_closes(false);
    auto panel = cx.new_entity<Panel>([](ui::Context<Panel>&) { return Panel{}; });
    ui::App& app = cx;
    ui::WindowResult opened =
        app.open_window(pop_up(), [&](ui::Window&, ui::App&) { return panel; });
    // The window pointer is dereferenced next, so a failed open has to end the test here.
    ASSERT_TRUE(opened) << opened.error;
    ui::Window& w = *opened.window;
    // Taken while the window is open, as the way to ask about it once it may be gone.
    const ui::WindowHandle handle(w);
    // The fit happens after a layout, so the size is only settled once the queued work has run.
    cx.run_until_parked();
    EXPECT_EQ(w.kind(), ui::WindowKind::PopUp);
    EXPECT_TRUE(w.is_active());
    // 16 + 22 + 16: the window took the height of its content.
    EXPECT_EQ(w.viewport_size(), (ui::Size{560, 54}));
    // Changing `lines` alone draws nothing; notify asks for the frame whose layout then grows the
    // window by one row, from 54 to 76.
    panel.update(cx, [](Panel& p, ui::Context<Panel>& c) {
        p.lines = 2;
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(w.viewport_size(), (ui::Size{560, 76}));

    w.set_title("Velmora · Quick Ask");
    EXPECT_EQ(w.title(), "Velmora · Quick Ask");
    std::vector<bool> seen;
    auto watch = w.observe_activation([&](ui::Window& win, ui::App&, bool active) {
        seen.push_back(active);
        // The window closes from inside its own activation observer, so closing has to work while
        // that news is still being delivered.
        if (!active) win.close();
    });
    EXPECT_TRUE(handle.is_open(cx));
    w.set_active(false);
    cx.run_until_parked();
    // One entry shows that closing the inactive window brought no second activation report.
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    EXPECT_FALSE(handle.is_open(cx));
    EXPECT_EQ(handle.get(cx), nullptr);
}

// The window is opened through an entity's context, which lasts only for the update callback. What
// must survive the callback is carried out in `handle`, and the window is then used from the
// outside.
TEST(PopUpWindow, OpenedFromAnUpdateOutlivesItsContext) {
    ui::TestAppContext cx;
    cx.set_quit_when_last_window_closes(false);
    auto panel = cx.new_entity<Panel>([](ui::Context<Panel>&) { return Panel{}; });
    ui::WindowHandle handle;
    panel.update(cx, [&](Panel&, ui::Context<Panel>& c) {
        ui::WindowResult r = c.open_window(pop_up(), [&](ui::Window&, ui::App&) { return panel; });
        if (r) handle = ui::WindowHandle(*r.window);
    });
    cx.run_until_parked();
    ui::Window* w = handle.get(cx);
    // The handle was filled only if opening succeeded, so this also catches a failed open.
    ASSERT_NE(w, nullptr);
    // The window reaches the App after the context it was opened from is gone.
    w->set_active(false);
    w->set_title("again");
    w->close();
    cx.run_until_parked();
    EXPECT_FALSE(handle.is_open(cx));
}

// Quitting comes first, so the refusal must come back as a false result with a reason, not as a
// window.
TEST(PopUpWindow, OpeningFailsWhileTheAppQuits) {
    ui::TestAppContext cx;
    auto panel = cx.new_entity<Panel>([](ui::Context<Panel>&) { return Panel{}; });
    cx.quit();
    ui::App& app = cx;
    ui::WindowResult r = app.open_window(pop_up(), [&](ui::Window&, ui::App&) { return panel; });
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "app is quitting");
}

// A title bar with a pill that opts out, and a drop target inside a drop target.
struct Chrome {
    std::vector<std::string> log;

    ui::AnyElement render(ui::Window&, ui::Context<Chrome>& cx) {
        // Makes a drop listener that logs its target's name followed by the paths, such as "pane
        // /tmp/notes.txt". `what` is captured by value because the listener runs long after this
        // call to render has returned.
        auto note = [&](std::string what) {
            return cx.listener(
                [what](Chrome& c, const ui::FileDropEvent& e, ui::Window&, ui::Context<Chrome>&) {
                    std::string line = what;
                    for (const auto& p : e.paths) line += " " + p;
                    c.log.push_back(line);
                });
        };
        // The title bar takes the top 40 px and the composer the 100 by 100 square under it, so y
        // from 40 to 140. The rest of the window belongs to the pane alone. The tests' coordinates
        // depend on these sizes.
        return div()
            .size_full()
            .on_drop(note("pane"))
            .child(div()
                       .id("titlebar")
                       .h(px(40))
                       .flex_row()
                       .window_drag_area()
                       .child(div().id("pill").w(px(60)).h(px(30)).occlude()))
            .child(div().id("composer").size(px(100)).on_drop(note("composer")));
    }
};

TEST(TitleBar, DragsTheWindowZoomsOnDoubleClickAndLeavesItsPillsAlone) {
    ui::TestAppContext cx;
    auto chrome = cx.new_entity<Chrome>([](ui::Context<Chrome>&) { return Chrome{}; });
    ui::Window& w = cx.open_window({400, 300}, [&](ui::Window&, ui::App&) { return chrome; });
    // x = 200 is well right of the 60 px wide pill and y = 20 is within the 40 px bar; {30, 15} is
    // inside the pill.
    const ui::Point bar{200, 20}, pill{30, 15};
    // Presses, moves 5 px to the right with the button held, and releases at the new place.
    const auto drag = [&](ui::Point at) {
        w.mouse_down({at, ui::MouseButton::Left, {}, 1});
        w.mouse_move({{at.x + 5, at.y}, ui::MouseButton::Left, {}});
        w.mouse_up({{at.x + 5, at.y}, ui::MouseButton::Left, {}, 1});
    };
    drag(bar);
    EXPECT_EQ(w.moves_started(), 1);
    EXPECT_FALSE(w.is_maximized());
    // The last field is the click count. A press with count 2 zooms at once, without waiting for
    // the release.
    w.mouse_down({bar, ui::MouseButton::Left, {}, 2});
    EXPECT_TRUE(w.is_maximized());
    drag(pill);
    w.mouse_down({pill, ui::MouseButton::Left, {}, 2});
    // Neither the drag nor the double click on the pill got through to the bar: both values are as
    // they were before.
    EXPECT_EQ(w.moves_started(), 1);
    EXPECT_TRUE(w.is_maximized());
}

TEST(FileDrop, PathsReachTheInnermostTargetAndGoNoFurther) {
    ui::TestAppContext cx;
    auto chrome = cx.new_entity<Chrome>([](ui::Context<Chrome>&) { return Chrome{}; });
    ui::Window& w = cx.open_window({400, 300}, [&](ui::Window&, ui::App&) { return chrome; });
    // The point is in the composer, which lies inside the pane, so both targets contain it. Only
    // the composer may log it; a third log line would mean that the drop went on to the pane.
    w.drop_files({50, 90}, {"/tmp/a.png", "/tmp/b c.gif"});
    w.drop_files({300, 250}, {"/tmp/notes.txt"});
    cx.run_until_parked();
    EXPECT_EQ(chrome.read(cx).log, (std::vector<std::string>{"composer /tmp/a.png /tmp/b c.gif",
                                                             "pane /tmp/notes.txt"}));
}

TEST(Clipboard, EntriesInOrderWithTheImageBytesAsTheyCame) {
    // Comes before the services are made, as the clipboard used here belongs to the GUI
    // application.
    ui::ensure_gui_application();
    auto services = ui::make_system_services();
    // Not a valid PNG beyond its signature: the bytes must come back untouched, not re-encoded.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 0, 255};
    services->write_clipboard_entries({
        ui::ClipboardText{"caption"},
        ui::ClipboardImage{ui::Image::from_bytes(ui::ImageFormat::Png, png)},
        ui::ClipboardPaths{{"/tmp/one.txt", "/tmp/two words.pdf"}},
    });
    const std::vector<ui::ClipboardEntry> back = services->read_clipboard_entries();
    // The entries are indexed below, so a wrong count must stop the test first.
    ASSERT_EQ(back.size(), 3u);
    // Text first (a file list also offers its paths as text; the one set comes back).
    ASSERT_TRUE(std::holds_alternative<ui::ClipboardText>(back[0]));
    // std::get throws on an entry of another kind, so this line also checks that the image kept
    // its second place.
    const auto& image = std::get<ui::ClipboardImage>(back[1]).image;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), ui::ImageFormat::Png);
    // Includes the zero byte near the end, which would cut the data short if it were handled as a
    // C string.
    EXPECT_EQ(image->bytes(), png);
    EXPECT_EQ(std::get<ui::ClipboardPaths>(back[2]).paths,
              (std::vector<std::string>{"/tmp/one.txt", "/tmp/two words.pdf"}));
}

}  // namespace
