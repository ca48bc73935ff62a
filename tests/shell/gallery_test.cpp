#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls/controls.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/element_state.h"
#include "ui/frame.h"
#include "ui/svg_raster.h"
#include "zoom/zoom.h"

namespace {

ui::Length px(float design) { return ui::px(design * zoom::LEVEL); }

// Every shared control in one theme, ids prefixed by the theme's name.
ui::Div column(const std::string& name, const Theme& theme) {
    auto id = [&](const char* what) { return name + "-" + what; };
    auto row = [&] { return ui::div().flex_row().items_center().gap(px(12)); };
    return ui::div()
        .flex_col()
        .gap(px(14))
        .p(px(24))
        .w(px(420))
        .bg(theme.background)
        .text_color(theme.text)
        .text_size(px(14))
        .child(controls::display("Velmora", 28))
        .child(controls::label("Buttons", theme))
        .child(
            row()
                .child(controls::pill(controls::Filled, id("filled"), "Send", false, theme))
                .child(controls::pill(controls::Outlined, id("outlined"), "Cancel", false, theme))
                .child(controls::pill(controls::Quiet, id("quiet"), "Later", false, theme)))
        .child(row()
                   .child(controls::pill(controls::Filled, id("filled-off"), "Send", true, theme))
                   .child(controls::pill(controls::Outlined, id("outlined-off"), "Cancel", true,
                                         theme))
                   .child(controls::pill(controls::Quiet, id("quiet-off"), "Later", true, theme)))
        .child(controls::label("Straße and switches", theme))
        .child(row()
                   .child(controls::switch_(id("switch-on"), true, theme))
                   .child("On")
                   .child(controls::switch_(id("switch-off"), false, theme))
                   .child("Off"));
}

}  // namespace

// Draws the gallery of controls in both themes (build/.../artefacts/controls.png) to look at.
TEST(Gallery, EveryControlInBothThemes) {
    static ui::TextSystem text_system;
    ASSERT_FALSE(text_system.add_fonts(theme::font_files()));
    text_system.set_default_family("Libre Franklin");
    ui::ElementStateStore state;
    const ui::Size size{840, 300};
    ui::Frame frame(ui::div()
                        .flex_row()
                        .size_full()
                        .child(column("dark", Theme::dark()))
                        .child(column("light", Theme::light())),
                    {size, 16, std::nullopt}, text_system, state);
    for (const char* theme : {"dark", "light"}) {
        for (const char* control : {"filled", "outlined", "quiet", "filled-off", "outlined-off",
                                    "quiet-off", "switch-on", "switch-off"}) {
            EXPECT_TRUE(frame.has_id(std::string(theme) + "-" + control)) << theme << control;
        }
    }
    EXPECT_TRUE(frame.has_text("BUTTONS"));
    EXPECT_TRUE(frame.has_text("STRASSE AND SWITCHES"));

    const ui::Pixels pixels = frame.rasterize(2);
    ui::Raster raster{pixels.width, pixels.height, pixels.data};
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::save_png(raster, (dir / "controls.png").string()));
}
