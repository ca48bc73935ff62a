/*
 * Drives the desktop application's pieces inside a test context instead of a real desktop: zoom
 * keys and actions, fonts, the composer tip, menus and the title bar. The zoom tests share a
 * fixture that binds the keys and handlers and redirects the settings file, then compare the
 * global level, the redraw counts and the saved text after each key. The others build a context of
 * their own and check what a window or the context reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "controls/controls.h"
#include "main/actions.h"
#include "main/composer_tip.h"
#include "main/keys.h"
#include "main/menus.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/div.h"
#include "ui/test_app_context.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// A root view that draws an empty box and counts its own renders, so a test can tell whether a
// window was redrawn.
struct Counted {
    int renders = 0;
    ui::AnyElement render(ui::Window&, ui::Context<Counted>&) {
        ++renders;
        return ui::div().size_full();
    }
};

ui::Window& open_counted(ui::TestAppContext& cx) {
    return cx.open_window({120, 80}, [](ui::Window&, ui::App& app) {
        return app.new_entity<Counted>([](ui::Context<Counted>&) { return Counted{}; });
    });
}

int renders(ui::TestAppContext& cx, ui::Window& window) {
    return window.root<Counted>()->read(cx).renders;
}

// The application's zoom keys and handlers, with a settings file in a fresh home folder.
class ZoomKeys : public ::testing::Test {
protected:
    // The environment is redirected before any key is handled, so zoom changes are saved in the
    // temporary folder. XDG_CONFIG_HOME is the home folder itself, which is why settings() looks
    // for Velmora directly under it.
    ZoomKeys() {
        env_.set("HOME", home_.path().string()).set("XDG_CONFIG_HOME", home_.path().string());
        bind_zoom_keys(cx_);
        handle_zoom_actions(cx_);
    }
    // The level is a global that outlives the context; without this reset the next test would
    // start at the zoom this one left.
    ~ZoomKeys() override { zoom::LEVEL = 1.0f; }

    // A file that can't be opened reads as an empty string, which the steps use to mean that
    // nothing was saved.
    std::string settings() {
        std::ifstream in(home_.path() / "Velmora" / "desktop.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testing_support::TempDir home_;
    testing_support::ScopedEnv env_;
    ui::TestAppContext cx_;
};

}  // namespace

TEST_F(ZoomKeys, EveryWindowRedrawsOnAChangeAndNoneWithout) {
    ui::Window& first = open_counted(cx_);
    ui::Window& second = open_counted(cx_);
    struct Step {
        const char* keys;
        float level;
        bool redraw;
        const char* saved;  // the "zoom" member of the file, "" when there is no file
    };
    // The steps build on each other, so their order matters. Resetting at 1.0 changes nothing, so
    // the first step redraws no window and creates no file. The level is a float saved as a
    // double, which is why 0.9 appears as 0.8999999761581421.
    const Step steps[] = {
        {"cmd-0", 1.0f, false, ""},
        {"cmd--", 0.9f, true, "0.8999999761581421"},
        {"cmd-=", 1.0f, true, "1.0"},
        {"cmd-+", 1.1f, true, "1.100000023841858"},
        {"cmd-shift-=", 1.2f, true, "1.2000000476837158"},
        {"cmd-0", 1.0f, true, "1.0"},
        {"cmd-0", 1.0f, false, "1.0"},
    };
    for (const Step& s : steps) {
        const int before_first = renders(cx_, first), before_second = renders(cx_, second);
        cx_.simulate_keystrokes(first, s.keys);
        // Lets pending work finish, so that a redraw caused by the key has happened before the
        // counts are compared.
        cx_.run_until_parked();
        EXPECT_FLOAT_EQ(zoom::LEVEL, s.level) << s.keys;
        // Compares with "more than before" and not "one more", as a change may draw a window more
        // than once.
        EXPECT_EQ(renders(cx_, first) > before_first, s.redraw) << s.keys;
        EXPECT_EQ(renders(cx_, second) > before_second, s.redraw) << s.keys;
        const std::string file = settings();
        if (*s.saved == 0) {
            EXPECT_EQ(file, "") << s.keys;
        } else {
            EXPECT_NE(file.find(std::string("\"zoom\": ") + s.saved), std::string::npos)
                << s.keys << ": " << file;
        }
    }
}

// Sends the actions without any key press. The level goes 1.0, 1.1, then down twice to 0.9, and
// back to 1.0; a true result means a handler took the action.
TEST_F(ZoomKeys, MenuItemsSendTheSameActions) {
    ui::Window& window = open_counted(cx_);
    EXPECT_TRUE(window.dispatch_action(velmora::ZoomIn{}));
    EXPECT_FLOAT_EQ(zoom::LEVEL, 1.1f);
    EXPECT_TRUE(window.dispatch_action(velmora::ZoomOut{}));
    EXPECT_TRUE(window.dispatch_action(velmora::ZoomOut{}));
    EXPECT_FLOAT_EQ(zoom::LEVEL, 0.9f);
    EXPECT_TRUE(window.dispatch_action(velmora::ResetZoom{}));
    EXPECT_FLOAT_EQ(zoom::LEVEL, 1.0f);
}

TEST(Fonts, LoadedInOneCallOrReportedOnOneLine) {
    ui::TestAppContext cx;
    testing::internal::CaptureStderr();
    theme::load_fonts(cx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cx.text_system().resolve_family("Comfortaa"), "Comfortaa");
    EXPECT_EQ(cx.text_system().resolve_family("Libre Franklin"), "Libre Franklin");

    const uint8_t junk[] = {1, 2, 3};
    // One real font beside three junk bytes: the call must return false and name the bad one by
    // position and size.
    const std::span<const uint8_t> files[] = {theme::font_files()[0], junk};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(theme::load_fonts(cx.text_system(), files));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora-desktop: couldn't load fonts: couldn't register 1 of 2 fonts: font 2 of 2 "
              "(3 bytes) is not a font this system can read\n");
}

TEST(ComposerTip, ATextInAThemedBox) {
    ui::TestAppContext cx;
    theme::load_fonts(cx);
    // Set before the window opens, so the theme is in place for the first render.
    cx.set_global(Theme::light());
    ui::Window& window = cx.open_window({200, 60}, [](ui::Window&, ui::App& app) {
        return app.new_entity<ComposerTip>(
            [](ui::Context<ComposerTip>&) { return ComposerTip{"New thread"}; });
    });
    EXPECT_TRUE(window.has_text("New thread"));
}

TEST(Menus, InstalledWithTheirKeys) {
    ui::TestAppContext cx;
    bind_app_keys(cx);
    bind_zoom_keys(cx);
    cx.set_menus(menus());
    // Stops the test if the count is wrong, since the indexing below relies on it.
    ASSERT_EQ(cx.menus().size(), 5u);
    EXPECT_EQ(cx.menus()[0].name, "Velmora");
    // Found by position: an entry added ahead of it in this menu, or a menu added before this one,
    // shifts these numbers.
    const auto& zoom_in = cx.menus()[3].items[9];
    EXPECT_EQ(zoom_in.title, "Zoom In");
    // Several keystrokes zoom in; the keymap must offer this one for display, so the zoom keys
    // have to be bound first.
    EXPECT_EQ(cx.keymap().keystroke_for(*zoom_in.action)->display(), "Ctrl+=");
}

namespace {

// A window whose sole content is a bar 28 pixels high, given an id so the test can ask for its
// bounds.
struct TitleBar {
    ui::AnyElement render(ui::Window&, ui::Context<TitleBar>&) {
        return ui::div().size_full().child(
            controls::titlebar(ui::div().id("bar").w_full().h(ui::px(28))));
    }
};

// The click count is passed in directly, so a double click doesn't depend on the time between two
// presses.
void click_at(ui::Window& window, ui::Point at, int count) {
    window.mouse_down({.position = at, .click_count = count});
    window.mouse_up({.position = at, .click_count = count});
}

}  // namespace

TEST(TitleBar, DoubleClickMaximisesAndRestores) {
    ui::TestAppContext cx;
    ui::Window& window = cx.open_window({200, 100}, [](ui::Window&, ui::App& app) {
        return app.new_entity<TitleBar>([](ui::Context<TitleBar>&) { return TitleBar{}; });
    });
    const ui::Bounds bar = window.bounds_of("bar").value();
    // Measured before the window is maximised and used again for the double click that restores
    // it.
    const ui::Point middle{bar.origin.x + bar.size.width / 2, bar.origin.y + bar.size.height / 2};
    // A single click on the bar must leave the window as it is.
    cx.click(window, "bar");
    EXPECT_FALSE(window.is_maximized());
    click_at(window, middle, 2);
    EXPECT_TRUE(window.is_maximized());
    click_at(window, {middle.x, 60}, 2);  // below the bar
    EXPECT_TRUE(window.is_maximized());
    click_at(window, middle, 2);
    EXPECT_FALSE(window.is_maximized());
}
