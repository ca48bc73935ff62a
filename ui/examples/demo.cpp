// A small program showing the framework: rows with hover and selection, text with styled runs,
// a focused element, key bindings in two contexts and a menu bar.
//   ui-demo [--screenshot FILE [--delay MS]]   (save the window after its first frame, or after
//   MS milliseconds, and quit)

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/text_system.h"
#include "ui/window.h"

namespace demo {
UI_ACTION(demo, Quit);
UI_ACTION(demo, TogglePalette);
UI_ACTION(demo, ClosePalette);
UI_ACTION(demo, NextRow);
UI_ACTION(demo, PreviousRow);
UI_ACTION(demo, ClearSelection);
UI_ACTION(demo, Copy);
}  // namespace demo

namespace {

using namespace demo;

ui::Hsla grey(float l, float a = 1) { return {0, 0, l, a}; }
const ui::Hsla kAccent{0.58f, 0.6f, 0.5f, 1};

struct Demo {
    ui::FocusHandle list_focus, palette_focus;
    std::vector<std::string> rows = {"Morning notes", "Groceries", "Trip to the coast",
                                     "Reading list", "Ideas for the garden"};
    std::optional<size_t> selected = 1;
    bool palette_open = false;
    std::string last_key = "none yet";

    void select(int step, ui::Context<Demo>& cx) {
        const int n = static_cast<int>(rows.size());
        const int at = selected ? static_cast<int>(*selected) : (step > 0 ? -1 : n);
        selected = static_cast<size_t>(std::clamp(at + step, 0, n - 1));
        cx.notify();
    }

    ui::AnyElement render(ui::Window& window, ui::Context<Demo>& cx) {
        window.set_rem_size(15);
        auto list =
            ui::div()
                .id("list")
                .key_context("List")
                .track_focus(list_focus)
                .flex_col()
                .gap(ui::px(4))
                .w(ui::px(320))
                .p(ui::px(8))
                .rounded(8)
                .bg(grey(1))
                .border(1)
                .border_color(list_focus.contains_focused(window) ? kAccent : grey(0.85f))
                .on_action<NextRow>(
                    cx.listener([](Demo& d, const NextRow&, ui::Window&, ui::Context<Demo>& c) {
                        d.last_key = "down (List)";
                        d.select(1, c);
                    }))
                .on_action<PreviousRow>(
                    cx.listener([](Demo& d, const PreviousRow&, ui::Window&, ui::Context<Demo>& c) {
                        d.last_key = "up (List)";
                        d.select(-1, c);
                    }));
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool on = selected == i;
            list.child(
                ui::div()
                    .id(ui::ElementId("row", i))
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .p_x(ui::px(10))
                    .h(ui::px(32))
                    .rounded(6)
                    .cursor_pointer()
                    .bg(on ? kAccent : grey(1, 0))
                    .text_color(on ? grey(1) : grey(0.15f))
                    .hover([on](ui::StyleRefinement s) { return s.bg(on ? kAccent : grey(0.93f)); })
                    .on_click(cx.listener(
                        [i](Demo& d, const ui::ClickEvent&, ui::Window&, ui::Context<Demo>& c) {
                            d.selected = i;
                            c.notify();
                        }))
                    .child(ui::div().w(ui::px(8)).h(ui::px(8)).rounded_full().bg(on ? grey(1)
                                                                                    : kAccent))
                    .child(rows[i]));
        }

        auto palette =
            ui::div()
                .id("palette")
                .key_context("Palette")
                .track_focus(palette_focus)
                .absolute()
                .top(ui::px(330))
                .left(ui::px(24))
                .w(ui::px(300))
                .p(ui::px(14))
                .flex_col()
                .gap(ui::px(6))
                .rounded(10)
                .bg(grey(0.16f))
                .text_color(grey(0.95f))
                .shadow({grey(0, 0.35f), {0, 8}, 24, 0})
                .border(1)
                .border_color(palette_focus.is_focused(window) ? kAccent : grey(0.3f))
                .child(ui::StyledText("Palette (focused)").bold())
                .child(
                    ui::div()
                        .text_color(grey(0.7f))
                        .child("Escape closes it here: the \"Palette\" binding is closer than the "
                               "application's Escape."));

        return ui::div()
            .id("demo")
            .key_context("Demo")
            .size_full()
            .flex_col()
            .gap(ui::px(14))
            .p(ui::px(24))
            .bg(grey(0.96f))
            .text_color(grey(0.15f))
            .on_action<TogglePalette>(
                cx.listener([](Demo& d, const TogglePalette&, ui::Window& w, ui::Context<Demo>& c) {
                    d.palette_open = !d.palette_open;
                    d.last_key = "ctrl-k";
                    (d.palette_open ? d.palette_focus : d.list_focus).focus(w);
                    c.notify();
                }))
            .on_action<ClosePalette>(
                cx.listener([](Demo& d, const ClosePalette&, ui::Window& w, ui::Context<Demo>& c) {
                    d.palette_open = false;
                    d.last_key = "escape (Palette)";
                    d.list_focus.focus(w);
                    c.notify();
                }))
            .on_action<ClearSelection>(
                cx.listener([](Demo& d, const ClearSelection&, ui::Window&, ui::Context<Demo>& c) {
                    d.selected.reset();
                    d.last_key = "escape";
                    c.notify();
                }))
            .child(ui::div()
                       .text_size(ui::rems(1.6f))
                       .font_weight(ui::kWeightSemibold)
                       .child("Framework demo"))
            .child(ui::StyledText("Rows, hover, focus, key contexts and a menu bar.")
                       .highlight(0, 4, {.weight = ui::kWeightBold})
                       .highlight(13, 18, {.color = kAccent, .italic = true})
                       .highlight(20, 32, {.underline = ui::Underline{kAccent, 1}}))
            .child(ui::div()
                       .flex_row()
                       .gap(ui::px(18))
                       .child(std::move(list))
                       .child(ui::div()
                                  .flex_col()
                                  .gap(ui::px(6))
                                  .child(ui::StyledText("Keys").bold())
                                  .child("ctrl-k  toggle the palette")
                                  .child("up / down  move in the list (\"List\")")
                                  .child("escape  close the palette, else clear")
                                  .child("ctrl-q  quit")
                                  .child(ui::div().h(ui::px(10)))
                                  .child("Selected: " +
                                         (selected ? rows[*selected] : std::string("nothing")))
                                  .child("Last key: " + last_key)))
            .when(palette_open, [&](ui::Div d) { return d.child(std::move(palette)); });
    }
};

std::vector<std::vector<uint8_t>> g_fonts;

void load_fonts(ui::App& app) {
    for (const char* name : {"LibreFranklin-400Regular.ttf", "LibreFranklin-500Medium.ttf",
                             "LibreFranklin-400Regular_Italic.ttf"}) {
        std::ifstream in(std::string(UI_DEMO_FONTS) + "/" + name, std::ios::binary);
        g_fonts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::span<const uint8_t>> spans(g_fonts.begin(), g_fonts.end());
    if (!app.text_system().add_fonts(spans)) app.text_system().set_default_family("Libre Franklin");
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    int delay_ms = 700;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
        if (std::strcmp(argv[i], "--delay") == 0) delay_ms = std::atoi(argv[i + 1]);
    }
    ui::Application application;
    return application.run([screenshot, delay_ms](ui::App& cx) {
        cx.set_identity("org.example.ui-demo", "UI Demo");
        load_fonts(cx);
        cx.bind_keys({
            {"cmd-q", Quit{}},
            {"cmd-k", TogglePalette{}},
            {"escape", ClearSelection{}},
            {"escape", ClosePalette{}, "Palette"},
            {"down", NextRow{}, "List"},
            {"up", PreviousRow{}, "List"},
            {"cmd-c", Copy{}},
        });
        cx.on_action<Quit>([](const Quit&, ui::App& app) { app.quit(); });
        cx.on_action<Copy>([](const Copy&, ui::App& app) { app.write_to_clipboard("demo"); });
        cx.set_menus({
            {"Demo", {ui::MenuItem::item("Quit Demo", Quit{})}},
            {"Edit", {ui::MenuItem::item("Copy", Copy{}, ui::SystemRole::Copy)}},
            {"View",
             {ui::MenuItem::item("Toggle Palette", TogglePalette{}), ui::MenuItem::separator(),
              ui::MenuItem::item("Next Row", NextRow{}),
              ui::MenuItem::item("Previous Row", PreviousRow{})}},
        });
        ui::WindowOptions options;
        options.size = {760, 480};
        options.min_size = ui::Size{480, 320};
        options.title = "UI Demo";
        options.app_id = "org.example.ui-demo";
        ui::WindowResult opened = cx.open_window(options, [](ui::Window& w, ui::App& app) {
            return app.new_entity<Demo>([&](ui::Context<Demo>& c) {
                Demo d;
                d.palette_open = true;
                d.palette_focus.focus(w);
                (void)c;
                return d;
            });
        });
        if (!opened || screenshot.empty()) return;
        cx.spawn([screenshot, delay_ms,
                  id = opened.window->id()](ui::AsyncApp app) -> ui::Task<void> {
              co_await app.timer(std::chrono::milliseconds(delay_ms));
              ui::Window* w = app.window(id);
              if (!w) co_return;
              // Rest the mouse on a row, so that the picture shows its hover colour.
              if (auto row = w->bounds_of(ui::ElementId("row", 3)))
                  w->mouse_move({row->center(), std::nullopt, {}});
              co_await app.timer(std::chrono::milliseconds(200));
              if ((w = app.window(id))) w->save_png(screenshot);
              app.quit();
          }).detach();
    });
}
