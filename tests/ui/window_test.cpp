/*
 * Checks how windows redraw, close and save their frames, and how the test services answer for the
 * clipboard, links and the file picker. The views count their own renders, which lets a test tell
 * one redraw from none or two. Changes are queued, so tests call run_until_parked between making a
 * change and counting its effects.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace {

// The background follows the window's appearance, light at 0.9 and dark at 0.1, and the 20 by 10
// red box sits in the top left corner. The pixel checks rely on these colours and places.
struct Plain {
    int renders = 0;
    ui::AnyElement render(ui::Window& w, ui::Context<Plain>&) {
        ++renders;
        return ui::div()
            .size_full()
            .bg(ui::is_dark(w.appearance()) ? ui::Hsla{0, 0, 0.1f, 1} : ui::Hsla{0, 0, 0.9f, 1})
            .child(ui::div().id("box").w(ui::px(20)).h(ui::px(10)).bg(ui::Hsla{0, 1, 0.5f, 1}));
    }
};

// The view entity is made inside the window's build callback, so a test reaches it through
// window.root<Plain>().
ui::Window& open_plain(ui::TestAppContext& cx) {
    return cx.open_window({120, 80}, [](ui::Window&, ui::App& app) {
        return app.new_entity<Plain>([](ui::Context<Plain>&) { return Plain{}; });
    });
}

TEST(Windows, AppearanceChangesReachObserversAndRedraw) {
    ui::TestAppContext cx;
    ui::Window& window = open_plain(cx);
    std::vector<ui::Appearance> seen;
    auto sub =
        window.observe_appearance([&](ui::Window& w, ui::App&) { seen.push_back(w.appearance()); });
    // A baseline taken after opening, so the check counts only the redraws that follow.
    const int renders = window.root<Plain>()->read(cx).renders;
    // The first call changes the appearance and the second finds it already dark. Together they
    // must give one report and one redraw.
    window.set_appearance(ui::Appearance::Dark);
    window.set_appearance(ui::Appearance::Dark);  // no change, no news
    cx.run_until_parked();
    EXPECT_EQ(seen, std::vector<ui::Appearance>{ui::Appearance::Dark});
    EXPECT_EQ(window.root<Plain>()->read(cx).renders, renders + 1);
}

TEST(Windows, TheAppQuitsWhenItsLastWindowClosesAndRefusesNewOnes) {
    ui::TestAppContext cx;
    cx.set_quit_when_last_window_closes(true);
    int hooks = 0;
    // Counts the runs, so a quit hook called twice would show as well as one never called.
    cx.on_quit([&](ui::App&) { ++hooks; });
    ui::Window& first = open_plain(cx);
    ui::Window& second = open_plain(cx);
    // One of two windows is still open after this, so the app must go on; only the second close
    // may start the quit.
    first.close();
    cx.run_until_parked();
    EXPECT_FALSE(cx.quitting());
    EXPECT_EQ(cx.windows().size(), 1u);
    second.close();
    cx.run_until_parked();
    EXPECT_TRUE(cx.quitting());
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(cx.windows().empty());

    // The qualified name reaches the App function that takes options and returns a result. The
    // test context's own open_window hides it and hands back a plain reference, which has no room
    // for a refusal.
    ui::WindowResult refused =
        cx.App::open_window(ui::WindowOptions{}, [](ui::Window&, ui::App& app) {
            return app.new_entity<Plain>([](ui::Context<Plain>&) { return Plain{}; });
        });
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, "app is quitting");
}

TEST(Windows, SavesWhatTheLastFrameShowsAsPng) {
    ui::TestAppContext cx;
    ui::Window& window = open_plain(cx);
    // Bounds can be read straight away because opening has already laid out the first frame.
    EXPECT_EQ(window.bounds_of("box"), (ui::Bounds{{0, 0}, {20, 10}}));
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "window.png").string();
    ASSERT_TRUE(cx.save_png(window, path));
    std::ifstream in(path, std::ios::binary);
    // Sized beforehand, since read writes into existing characters. If the file were shorter, the
    // remaining zeros would fail the comparison.
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // The eight-byte PNG signature. It holds no zero byte, so the literal compares at its full
    // length.
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    const ui::Pixels pixels = window.last_frame()->rasterize();
    ASSERT_EQ(pixels.width, 120);
    ASSERT_EQ(pixels.height, 80);
    // Hue 0 at full saturation and lightness 0.5 is pure red, hence 255.
    EXPECT_EQ(pixels.at(5, 5).r, 255);    // the red box
    // (60, 60) is outside the box. Lightness 0.9 gives 0.9 * 255 = 229.5, which rounds to 230.
    EXPECT_EQ(pixels.at(60, 60).r, 230);  // the light background
}

TEST(Services, TestsSeeTheClipboardAndOpenedAddresses) {
    ui::TestAppContext cx;
    // Nothing has been copied yet, and an empty clipboard reads as no value.
    EXPECT_FALSE(cx.read_from_clipboard());
    cx.write_to_clipboard("copied ✓");
    EXPECT_EQ(cx.read_from_clipboard(), "copied ✓");
    // The test services record the address, which is how the test can see what was asked for.
    EXPECT_TRUE(cx.open_url("https://example.com/settings"));
    EXPECT_EQ(cx.test_services().opened_urls,
              std::vector<std::string>{"https://example.com/settings"});
}

}  // namespace

namespace {

struct Child {
    std::string label = "first";
    ui::AnyElement render(ui::Window&, ui::Context<Child>&) { return ui::div().child(label); }
};

// Shows the child entity through ui::view, which ties the child to the window: its notify must
// render this parent again.
struct Parent {
    ui::Entity<Child> child;
    int renders = 0;
    ui::AnyElement render(ui::Window& w, ui::Context<Parent>& cx) {
        ++renders;
        return ui::div().child(ui::view(child, w, cx));
    }
};

TEST(Windows, AChildViewThatNotifiesRedrawsTheWindow) {
    ui::TestAppContext cx;
    auto child = cx.new_entity<Child>([](ui::Context<Child>&) { return Child{}; });
    ui::Window& window = cx.open_window({200, 50}, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Parent>([&](ui::Context<Parent>&) { return Parent{child}; });
    });
    // Read without running queued work, so the first frame is already drawn when open_window
    // returns.
    EXPECT_TRUE(window.has_text("first"));
    child.update(cx, [](Child& c, ui::Context<Child>& ccx) {
        c.label = "second";
        ccx.notify();
    });
    cx.run_until_parked();
    EXPECT_TRUE(window.has_text("second"));
    // One render for opening and one for the child's notify.
    EXPECT_EQ(window.root<Parent>()->read(cx).renders, 2);
    // An entity the window never showed does not redraw it.
    auto other = cx.new_entity<Child>([](ui::Context<Child>&) { return Child{}; });
    // It is the same type as the shown child but another entity, so redraws must follow the entity
    // and not its type.
    other.update(cx, [](Child&, ui::Context<Child>& ccx) { ccx.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(window.root<Parent>()->read(cx).renders, 2);
}

TEST(Services, TheFilePickerAnswersThroughATask) {
    ui::TestAppContext cx;
    // The answer is laid down before the prompt, which picks it up when the queued work runs.
    cx.test_services().picked = std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"};
    auto picked = cx.prompt_for_paths("Attach");
    // The answer must never be there at once, so callers have to handle the wait.
    EXPECT_FALSE(picked.ready());
    cx.run_until_parked();
    ASSERT_TRUE(picked.ready());
    EXPECT_EQ(picked.take(), cx.test_services().picked);
    EXPECT_EQ(cx.test_services().prompts, std::vector<std::string>{"Attach"});
}

}  // namespace
