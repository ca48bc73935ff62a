/*
 * Renders two sample windows, one with the shared controls and one with the status icons, and
 * saves each as a picture in the dark and the light theme. The views take their theme from the
 * application's globals, so each test sets the theme and the fonts on a new context before it
 * opens the window. Ids and texts are checked before saving; the pictures themselves are not
 * compared with anything and are there to be looked at.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "controls/controls.h"
#include "main/assets.h"
#include "main/composer_tip.h"
#include "main/shell_state.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/assets.h"
#include "ui/test_app_context.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// Reads the zoom level at each call, so sizes follow it when a view renders again. The tests here
// leave the level alone.
ui::Length px(float design) { return ui::px(design * zoom::LEVEL); }

// Every shared control, in the theme of the application.
struct Gallery {
    // Created by the test and only held here; render shows it as a view of its own inside the
    // gallery.
    ui::Entity<ComposerTip> tip;

    // Looks the theme up on each render, so the view holds no copy of it. The disabled pills carry
    // ids of their own, because the test finds elements in the window by id.
    ui::AnyElement render(ui::Window& window, ui::Context<Gallery>& cx) {
        const Theme& theme = cx.global<Theme>();
        auto row = [] { return ui::div().flex_row().items_center().gap(px(12)); };
        return ui::div()
            .flex_col()
            .items_start()
            .gap(px(14))
            .p(px(24))
            .size_full()
            .bg(theme.background)
            .text_color(theme.text)
            .text_size(px(14))
            .child(controls::titlebar(
                ui::div().id("gallery-title").w_full().child(controls::display("Velmora", 28))))
            .child(controls::label("Buttons", theme))
            .child(
                row()
                    .child(controls::pill(controls::Filled, "filled", "Send", false, theme))
                    .child(controls::pill(controls::Outlined, "outlined", "Cancel", false, theme))
                    .child(controls::pill(controls::Quiet, "quiet", "Later", false, theme)))
            .child(row()
                       .child(controls::pill(controls::Filled, "filled-off", "Send", true, theme))
                       .child(controls::pill(controls::Outlined, "outlined-off", "Cancel", true,
                                             theme))
                       .child(controls::pill(controls::Quiet, "quiet-off", "Later", true, theme)))
            .child(controls::label("Straße and switches", theme))
            .child(row()
                       .child(controls::switch_("switch-on", true, theme))
                       .child("On")
                       .child(controls::switch_("switch-off", false, theme))
                       .child("Off"))
            .child(controls::label("Tip", theme))
            .child(ui::view(tip, window, cx));
    }
};

}  // namespace

// Draws the gallery in each theme (build/.../artefacts/controls-dark.png and -light.png) to
// look at, with the mouse over the outlined button.
TEST(Gallery, EveryControlInBothThemes) {
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "artefacts";
    // Does nothing when the directory is already there, and throws if it cannot be made.
    std::filesystem::create_directories(dir);
    for (const char* name : {"dark", "light"}) {
        // A new context for each theme, so no global, window or mouse position carries over from
        // the dark pass to the light one.
        ui::TestAppContext cx;
        theme::load_fonts(cx);
        cx.text_system().set_default_family("Libre Franklin");
        // Has to come before the window opens, since the gallery's render asks for this global.
        cx.set_global(std::string(name) == "dark" ? Theme::dark() : Theme::light());
        ui::Window& window = cx.open_window({420, 420}, [](ui::Window&, ui::App& app) {
            // The tip is made first because the gallery is constructed with its handle.
            auto tip = app.new_entity<ComposerTip>(
                [](ui::Context<ComposerTip>&) { return ComposerTip{"Start a new thread"}; });
            return app.new_entity<Gallery>([tip](ui::Context<Gallery>&) { return Gallery{tip}; });
        });
        for (const char* id : {"gallery-title", "filled", "outlined", "quiet", "filled-off",
                               "outlined-off", "quiet-off", "switch-on", "switch-off"}) {
            EXPECT_TRUE(window.has_id(id)) << name << " " << id;
        }
        // Labels are looked up in capitals, as the control shows them, with ß as SS. Send, Cancel
        // and Later each stand on two pills, so finding the text does not tell which one drew it;
        // the ids above do.
        for (const char* text : {"Velmora", "BUTTONS", "STRASSE AND SWITCHES", "Send", "Cancel",
                                 "Later", "Start a new thread"}) {
            EXPECT_TRUE(window.has_text(text)) << name << " " << text;
        }
        // Throws if the pill is missing, which ends the test here, whereas the checks above only
        // record a failure and go on.
        const ui::Bounds outlined = window.bounds_of("outlined").value();
        // Ten pixels in from the corner is inside the rounded end: with a radius of 16 the point
        // lies about 8.5 from the curve's centre.
        cx.move_mouse(window, {outlined.origin.x + 10, outlined.origin.y + 10});
        // Lets the work that the mouse move caused finish, so the picture shows the hovered look.
        cx.run_until_parked();
        EXPECT_TRUE(
            cx.save_png(window, (dir / ("controls-" + std::string(name) + ".png")).string()));
    }
}

namespace {

// One row for each activity. The colour handed over matters only for Running and Waiting: the
// tests of shell_state expect Failed to be muted whatever it is given, and Quiet to draw no icon,
// so its row shows just the word.
struct StatusIcons {
    ui::AnyElement render(ui::Window&, ui::Context<StatusIcons>& cx) {
        const Theme& theme = cx.global<Theme>();
        auto row = [] { return ui::div().flex_row().items_center().gap(px(8)); };
        return ui::div()
            .flex_col()
            .gap(px(12))
            .p(px(24))
            .size_full()
            .bg(theme.background)
            .text_color(theme.text)
            .text_size(px(14))
            .child(controls::label("Status", theme))
            .child(row()
                       .child(shell_state(state::Activity::Running, theme.text, theme))
                       .child("Running"))
            .child(row()
                       .child(shell_state(state::Activity::Waiting, theme.accent, theme))
                       .child("Waiting"))
            .child(row()
                       .child(shell_state(state::Activity::Failed, theme.text, theme))
                       .child("Failed"))
            .child(
                row().child(shell_state(state::Activity::Quiet, theme.text, theme)).child("Quiet"));
    }
};

}  // namespace

// The status icons in each theme (artefacts/status-dark.png and -light.png), the spinner a
// quarter turn on.
TEST(Gallery, StatusIconsInBothThemes) {
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    // The icons are loaded through this source, so it is set before the first window draws.
    ui::set_asset_source(&Assets::load);
    for (const char* name : {"dark", "light"}) {
        ui::TestAppContext cx;
        theme::load_fonts(cx);
        cx.text_system().set_default_family("Libre Franklin");
        cx.set_global(std::string(name) == "dark" ? Theme::dark() : Theme::light());
        ui::Window& window = cx.open_window({200, 190}, [](ui::Window&, ui::App& app) {
            return app.new_entity<StatusIcons>(
                [](ui::Context<StatusIcons>&) { return StatusIcons{}; });
        });
        // The spinner takes 400 ms for a turn, so 100 ms leaves it a quarter turn on. The clock
        // moves only when told to, which keeps the picture the same from run to run.
        cx.advance_clock(std::chrono::milliseconds(100));
        cx.run_until_parked();
        for (const char* text : {"STATUS", "Running", "Waiting", "Failed", "Quiet"})
            EXPECT_TRUE(window.has_text(text)) << name << " " << text;
        // Saved last, after the clock has moved and the work has settled, so the file holds the
        // turned spinner and not the first frame.
        EXPECT_TRUE(cx.save_png(window, (dir / ("status-" + std::string(name) + ".png")).string()));
    }
}
