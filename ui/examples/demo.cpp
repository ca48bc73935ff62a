// A small program showing the framework: rows with hover and selection, text with styled runs,
// a focused element, key bindings in two contexts, a menu bar, a menu overlay, a tooltip, a
// spinning icon and a pop-up window.
//   ui-demo [--screenshot FILE [--delay MS]] [--show menu|tooltip|popup]
//   (save the window after its first frame, or after MS milliseconds, and quit; --show first
//   opens the menu, rests the pointer on the tooltip's button, or opens the pop-up, which is
//   then what is saved)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "ui/animation.h"
#include "ui/application.h"
#include "ui/assets.h"
#include "ui/div.h"
#include "ui/list.h"
#include "ui/overlay.h"
#include "ui/svg.h"
#include "ui/text.h"
#include "ui/text_system.h"
#include "ui/window.h"
#include "ui/window_handle.h"

namespace demo {
// Values of these types link input to behaviour. main attaches them to keys and menu items, and
// the on_action handlers receive them. Elements built in Demo::render handle the palette, row and
// selection actions by changing the view's fields and notifying, so that the next render shows the
// result. Quit and Copy need no view, so main handles them on the app.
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

// Hue and saturation are zero, so lightness alone sets the shade. Alpha is opaque unless given:
// grey(1, 0) is fully transparent and serves as the background of unselected rows.
ui::Hsla grey(float l, float a = 1) { return {0, 0, l, a}; }
const ui::Hsla kAccent{0.58f, 0.6f, 0.5f, 1};

// The main window's view. Its fields are the whole input of render: listeners change them, then
// call notify, and the element tree is built afresh from them. A handler that changed a field
// without a notify, its own or one in a method it calls, would leave the old picture standing.
struct Demo {
    // Render attaches these to the list and the palette. Which of them holds focus decides whether
    // the "List" or the "Palette" key context is on the focus path, so code that shows or hides
    // the palette moves focus along with it.
    ui::FocusHandle list_focus, palette_focus;
    std::vector<std::string> rows = {"Morning notes", "Groceries", "Trip to the coast",
                                     "Reading list", "Ideas for the garden"};
    // An index into rows, or empty for no selection. Render reads rows[*selected] without a bounds
    // check, so a stored value must stay below rows.size().
    std::optional<size_t> selected = 1;
    ui::ListState log{10000};  // a long list of lines of several heights, following its end
    // main sets this to true and focuses the palette before the first render, so the program
    // starts with the palette showing despite the default here.
    bool palette_open = false;
    // Written by the action handlers as fixed text, not read from the key event. Clicking a row
    // changes the selection but leaves this as it was.
    std::string last_key = "none yet";
    bool menu_open = false;
    std::string chosen = "Ada";
    // Lets open_popup find a pop-up that is still open instead of opening a second one.
    ui::WindowHandle popup;

    // A small frameless window above the others that fits its height to its content and goes
    // away when it loses activation.
    void open_popup(ui::App& app);

    // Builds the row of buttons above the content. The item and button helpers return unfinished
    // divs that share a look, and the menu is assembled on each call but joins the tree only while
    // menu_open is set.
    ui::AnyElement toolbar(ui::Context<Demo>& cx) {
        // The name is taken by value because the click listener keeps its own copy and runs long
        // after this call. It is also part of the id ("agent-Ada"), which keeps the items' ids
        // distinct and the same from frame to frame.
        auto item = [&](std::string name) {
            return ui::div()
                .id(ui::ElementId("agent-" + name))
                .p_x(ui::px(12))
                .p_y(ui::px(7))
                .rounded(8)
                .cursor_pointer()
                .hover([](ui::StyleRefinement s) { return s.bg(grey(0.92f)); })
                .on_click(cx.listener(
                    [name](Demo& d, const ui::ClickEvent&, ui::Window&, ui::Context<Demo>& c) {
                        // The choice and the closing are both stored before the one notify, so the
                        // next render shows the new label on the switcher and no menu.
                        d.chosen = name;
                        d.menu_open = false;
                        c.notify();
                    }))
                .child(name);
        };
        // Deferred, so it is painted after the rest of the tree and lies over the rows below the
        // toolbar instead of being covered by them. Occluding keeps what is under the menu from
        // reacting to the mouse through it.
        auto menu = ui::deferred(ui::anchored().offset({0, 6}).child(
            ui::div()
                .id("agent-menu")
                .occlude()
                .w(ui::px(200))
                .p(ui::px(4))
                .rounded(12)
                .bg(grey(1))
                .border(1)
                .border_color(grey(0.85f))
                .shadow({grey(0, 0.18f), {0, 6}, 18, 0})
                .on_mouse_down_out(cx.listener(
                    [](Demo& d, const ui::MouseDownEvent&, ui::Window&, ui::Context<Demo>& c) {
                        d.menu_open = false;
                        c.notify();
                    }))
                .child(item("Ada"))
                .child(item("Grace"))
                .child(item("Linus"))
                .child(item("Margaret"))));
        // Callers add their own handler, tooltip and children to the result. The ids passed in
        // ("switcher", "tipped", "open-popup") are also looked up by main for --show, so a renamed
        // button must be renamed there too.
        auto button = [&](const char* id) {
            return ui::div()
                .id(id)
                .flex_row()
                .items_center()
                .gap(ui::px(6))
                .h(ui::px(32))
                .p_x(ui::px(12))
                .rounded_full()
                .border(1)
                .border_color(grey(0.8f))
                .bg(grey(1))
                .cursor_pointer()
                .hover([](ui::StyleRefinement s) { return s.bg(grey(0.93f)); });
        };
        // The menu is moved into the tree, so it can be used once per call. The spinner multiplies
        // its progress by 2π: t = 0.25 gives a quarter turn, and t = 1 looks the same as t = 0, so
        // the repeat shows no jump. At 400 ms a turn and at most 30 frames a second, a turn takes
        // about 12 frames.
        return ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(10))
            .child(ui::div()
                       .flex_col()
                       .child(button("switcher")
                                  .on_click(cx.listener([](Demo& d, const ui::ClickEvent&,
                                                           ui::Window&, ui::Context<Demo>& c) {
                                      d.menu_open = !d.menu_open;
                                      c.notify();
                                  }))
                                  .child(chosen)
                                  .child(ui::div().text_color(grey(0.5f)).child("\u25BE")))
                       .when(menu_open, [&](ui::Div d) { return d.child(std::move(menu)); }))
            .child(button("tipped")
                       .tooltip([] {
                           // Built when the tooltip is asked for, from nothing but constants, so
                           // the lambda needs no access to the view.
                           return ui::AnyElement(ui::div()
                                                     .p_x(ui::px(10))
                                                     .p_y(ui::px(4))
                                                     .rounded(10)
                                                     .bg(grey(1))
                                                     .border(1)
                                                     .border_color(grey(0.8f))
                                                     .text_size(ui::px(12))
                                                     .child("Attach images and more"));
                       })
                       .child(ui::svg("plus.svg").size(ui::px(16)))
                       .child("Hover me"))
            .child(button("open-popup")
                       .on_click(cx.listener([](Demo& d, const ui::ClickEvent&, ui::Window&,
                                                ui::Context<Demo>& c) { d.open_popup(c); }))
                       .child("Pop-up"))
            .child(ui::with_animation(
                "spinner", "",
                ui::Animation{std::chrono::milliseconds(400)}.repeating().at_most_fps(30),
                ui::svg("spiral.svg").size(ui::px(18)).text_color(kAccent),
                [](ui::Svg s, float t) { return std::move(s).rotate(6.2831853f * t); }));
    }

    // Moves the selection by step and stops at the ends instead of wrapping. With nothing selected
    // it starts just outside the list: for five rows, step 1 goes from -1 to row 0, and step -1
    // goes from 5 to row 4. From row 4, step 1 gives 5, which is clamped back to 4.
    void select(int step, ui::Context<Demo>& cx) {
        // Signed arithmetic is needed here: the start position can be -1, which a size_t would
        // turn into a huge index.
        const int n = static_cast<int>(rows.size());
        const int at = selected ? static_cast<int>(*selected) : (step > 0 ? -1 : n);
        // Clamp requires its lower bound not to exceed the upper one, so rows must hold at least
        // one entry.
        selected = static_cast<size_t>(std::clamp(at + step, 0, n - 1));
        // Notifies even when the clamp left the selection in place, because the callers set
        // last_key just before and count on this call to show it.
        cx.notify();
    }

    ui::AnyElement long_list() {
        // Four entries, since adjacent literals join into one string; the i % 4 below must change
        // if entries are added or removed. Their different lengths give the lines different
        // heights. Being static, the array can be used by the line builder without a capture.
        static const char* const kWords[] = {"a short line",
                                             "a line long enough to wrap once "
                                             "in the narrow column on the right",
                                             "two words",
                                             "another line that runs on for a "
                                             "while, then wraps, then wraps again before it ends"};
        // The list element is new on every render, while log lives in the view and carries the
        // list's state from one render to the next.
        return ui::list(log,
                        [](size_t i) {
                            // Numbers start at one and the texts repeat in turn: i = 5 shows "6"
                            // followed by the second text, as 5 % 4 is 1.
                            return ui::AnyElement(
                                ui::div()
                                    .id(ui::ElementId("line", i))
                                    .p_x(ui::px(10))
                                    .p_y(ui::px(4))
                                    .child(std::to_string(i + 1) + "  " + kWords[i % 4]));
                        })
            .id("long-list")
            .flex_1()
            .h(ui::px(300))
            .p_y(ui::px(6))
            .rounded(8)
            .bg(grey(1))
            .border(1)
            .border_color(grey(0.85f));
    }

    // Prepares the list and the palette first, then moves them into the root element. Both borders
    // depend on the current focus, so they are worked out again on each call.
    ui::AnyElement render(ui::Window& window, ui::Context<Demo>& cx) {
        // Sizes given in rems follow this value: the title's 1.6 rems come to 24 pixels.
        window.set_rem_size(15);
        // The key context, the tracked focus and the two row handlers sit on the same element.
        // With focus here, up and down match their "List" bindings and the actions find their
        // handlers on the focus path; with focus in the palette, which is not inside this element,
        // they do not.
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
                        // Set before select, whose notify then covers both changes.
                        d.last_key = "down (List)";
                        d.select(1, c);
                    }))
                .on_action<PreviousRow>(
                    cx.listener([](Demo& d, const PreviousRow&, ui::Window&, ui::Context<Demo>& c) {
                        d.last_key = "up (List)";
                        d.select(-1, c);
                    }));
        for (size_t i = 0; i < rows.size(); ++i) {
            // An empty selection compares unequal to every index, so after a clear no row is
            // highlighted.
            const bool on = selected == i;
            // Handlers capture i and on by value because they run after the loop has ended. A
            // selected row keeps the accent colour under the mouse, so hovering does not make it
            // look unselected.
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

        // Positioned absolutely, so showing it does not push the rest of the column around. Like
        // the menu, it is built on each render and used only when open.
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

        // The handlers here are on the root, an ancestor of both list and palette, so they are
        // reached whichever of the two has focus. Highlight ranges are offsets with the end
        // excluded: in the subtitle, 0 to 4 is "Rows", 13 to 18 is "focus" and 20 to 32 is "key
        // contexts"; they must be recounted if the text changes. The palette is the last child,
        // which puts it over its siblings.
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
                    // Flipped first, because the choice of focus target below reads the new value:
                    // opening focuses the palette, closing returns focus to the list.
                    d.palette_open = !d.palette_open;
                    d.last_key = "ctrl-k";
                    (d.palette_open ? d.palette_focus : d.list_focus).focus(w);
                    c.notify();
                }))
            .on_action<ClosePalette>(
                cx.listener([](Demo& d, const ClosePalette&, ui::Window& w, ui::Context<Demo>& c) {
                    // Focus goes back to the list, so it does not stay on an element that is no
                    // longer drawn and the arrow keys work at once.
                    d.palette_open = false;
                    d.last_key = "escape (Palette)";
                    d.list_focus.focus(w);
                    c.notify();
                }))
            .on_action<ClearSelection>(
                cx.listener([](Demo& d, const ClearSelection&, ui::Window&, ui::Context<Demo>& c) {
                    // With no selection left, the next down picks the first row and the next up
                    // the last one; see select.
                    d.selected.reset();
                    d.last_key = "escape";
                    c.notify();
                }))
            .child(ui::div()
                       .text_size(ui::rems(1.6f))
                       .font_weight(ui::kWeightSemibold)
                       .child("Framework demo"))
            .child(toolbar(cx))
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
                                  .child("Last key: " + last_key))
                       .child(long_list()))
            .when(palette_open, [&](ui::Div d) { return d.child(std::move(palette)); });
    }
};

// What the pop-up shows: a title bar to drag it by, a line per note, a close button.
struct Popup {
    // How many numbered lines to show. Raising it makes the content taller, and the window follows
    // through the layout callback in render.
    int notes = 2;
    ui::AnyElement render(ui::Window& window, ui::Context<Popup>& cx) {
        std::vector<ui::AnyElement> lines;
        for (int i = 0; i < notes; ++i)
            lines.push_back(ui::div()
                                .text_color(grey(0.35f))
                                .child("Note " + std::to_string(i + 1) +
                                       ": the window takes the height of its content."));
        // The outer div fills the window while its one child, being flex_none, keeps its natural
        // height. That height is what the callback measures; a child that shrank with the window
        // would hide how much room the content needs. The close button occludes the drag area
        // beneath it, so pressing it does not count as a drag.
        return ui::div()
            .size_full()
            .bg(grey(1))
            .border(1)
            .border_color(grey(0.75f))
            .text_color(grey(0.15f))
            .on_children_laid_out([](const std::vector<ui::Bounds>& kids, ui::Window& w, ui::App&) {
                // Expects the content column as the sole direct child. With another number of
                // children the window keeps its size.
                if (kids.size() != 1) return;
                // Rounded up to whole pixels so the last fraction is not cut off: 140.2 becomes
                // 141.
                const float wanted = std::ceil(kids[0].size.height);
                // Resizing leads to another layout and so back to this callback. The comparison
                // ends that cycle once the window has the wanted height; the width is passed
                // through unchanged.
                if (wanted != w.viewport_size().height) w.resize({w.viewport_size().width, wanted});
            })
            .child(ui::div()
                       .flex_none()
                       .flex_col()
                       .gap(ui::px(8))
                       .p(ui::px(16))
                       .child(ui::div()
                                  .id("popup-drag")
                                  .window_drag_area()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .h(ui::px(28))
                                  .child(ui::StyledText("Quick note").bold())
                                  .child(ui::div()
                                             .id("popup-close")
                                             .occlude()
                                             .p_x(ui::px(8))
                                             .rounded_full()
                                             .cursor_pointer()
                                             .hover([](ui::StyleRefinement s) {
                                                 return s.bg(grey(0.92f));
                                             })
                                             .on_click([](const ui::ClickEvent&, ui::Window& w,
                                                          ui::App&) { w.close(); })
                                             .child("Esc \u00D7")))
                       .children(std::move(lines))
                       .child(ui::div()
                                  .id("more")
                                  .cursor_pointer()
                                  .text_color(kAccent)
                                  .on_click(cx.listener([](Popup& p, const ui::ClickEvent&,
                                                           ui::Window&, ui::Context<Popup>& c) {
                                      ++p.notes;
                                      c.notify();
                                  }))
                                  .child("Add a note")));
        (void)window;
    }
};

// Keeps at most one pop-up per view: an open one is brought forward, otherwise a new one is
// created. It is defined down here because creating the entity needs the complete Popup type.
void Demo::open_popup(ui::App& app) {
    // Null when there is no such window to activate, as before the first pop-up; the code then
    // goes on to open one.
    if (ui::Window* open = popup.get(app)) {
        open->activate();
        return;
    }
    ui::WindowOptions o;
    o.kind = ui::WindowKind::PopUp;
    // A starting size. The width stays, while the height is replaced by the measured content
    // height after layout.
    o.size = {420, 118};
    o.resizable = false;
    // The callback supplies the window's root view, here a new Popup with its default two notes.
    ui::WindowResult r = app.open_window(o, [](ui::Window& w, ui::App& a) {
        w.set_title("UI Demo · Pop-up");
        return a.new_entity<Popup>([](ui::Context<Popup>&) { return Popup{}; });
    });
    // On failure the handle is left alone, so a later click simply tries again.
    if (!r) {
        std::fprintf(stderr, "ui-demo: couldn't open the pop-up: %s\n", r.error.c_str());
        return;
    }
    // Stored so that the next click finds this window.
    popup = ui::WindowHandle(*r.window);
    // Detached so that the observer goes on working after this statement, with no subscription
    // object to hold. It uses the window passed to it and captures nothing, so it does not depend
    // on the Demo view.
    r.window
        ->observe_activation([](ui::Window& w, ui::App&, bool active) {
            if (!active) w.close();
        })
        .detach();
}

// Icons drawn from SVG text, the way a program registers its embedded files.
const std::string kPlusSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M7 2h2v5h5v2H9v5H7V9H2V7h5z"/></svg>)";
// Both icon strings last as long as the program. The asset source in main hands out views of their
// bytes, not copies, so they must not become temporaries.
const std::string kSpiralSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M8 1a7 7 0 1 1-7 7h2a5 5 0 1 0 5-5z"/></svg>)";

// Owns the font files' bytes. It is global because the text system is given spans into these
// buffers, which would dangle if the vectors were local to load_fonts.
std::vector<std::vector<uint8_t>> g_fonts;

// Reads each file whole into g_fonts, then registers them together. A file that cannot be opened
// gives an empty buffer, which is passed on like the others.
void load_fonts(ui::App& app) {
    for (const char* name : {"LibreFranklin-400Regular.ttf", "LibreFranklin-500Medium.ttf",
                             "LibreFranklin-400Regular_Italic.ttf"}) {
        std::ifstream in(std::string(UI_DEMO_FONTS) + "/" + name, std::ios::binary);
        g_fonts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Made after the loop, when each buffer has its final contents and address.
    std::vector<std::span<const uint8_t>> spans(g_fonts.begin(), g_fonts.end());
    // The family becomes the default when add_fonts returns a false value; otherwise the default
    // stays as it was.
    if (!app.text_system().add_fonts(spans)) app.text_system().set_default_family("Libre Franklin");
}

}  // namespace

// Reads the options, then hands control to the application, whose result is the exit status. The
// callback does the setup: assets, fonts, keys and menus come before the window, so its first
// frame can already use them.
int main(int argc, char** argv) {
    std::string screenshot, show;
    int delay_ms = 700;
    // Stops one short of the end because each option reads the argument after it; a lone "--show"
    // at the end is ignored. Unknown arguments are skipped.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
        // Text that is not a number gives 0, which means no added wait.
        if (std::strcmp(argv[i], "--delay") == 0) delay_ms = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--show") == 0) show = argv[i + 1];
    }
    ui::Application application;
    return application.run([screenshot, delay_ms, show](ui::App& cx) {
        cx.set_identity("org.example.ui-demo", "UI Demo");
        cx.set_quit_when_last_window_closes(true);
        // Maps the names the toolbar passes to ui::svg to the embedded strings. Any other name
        // yields nullopt.
        ui::set_asset_source(
            [](std::string_view name) -> std::optional<std::span<const unsigned char>> {
                const std::string* s = name == "plus.svg"     ? &kPlusSvg
                                       : name == "spiral.svg" ? &kSpiralSvg
                                                              : nullptr;
                if (!s) return std::nullopt;
                return std::span<const unsigned char>(
                    reinterpret_cast<const unsigned char*>(s->data()), s->size());
            });
        load_fonts(cx);
        // Escape is bound twice. With focus in the palette the binding for the "Palette" context
        // is the closer one and closes it; with focus in the list the general one clears the
        // selection. Up and down are limited to "List".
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
        // Copies a fixed text, whatever row is selected.
        cx.on_action<Copy>([](const Copy&, ui::App& app) { app.write_to_clipboard("demo"); });
        // Menu items carry the same action types as the key bindings, so both share one set of
        // handlers.
        cx.set_menus({
            {"Demo", {ui::MenuItem::item("Quit Demo", Quit{})}},
            {"Edit", {ui::MenuItem::item("Copy", Copy{}, ui::SystemRole::Copy)}},
            {"View",
             {ui::MenuItem::item("Toggle Palette", TogglePalette{}), ui::MenuItem::separator(),
              ui::MenuItem::item("Next Row", NextRow{}),
              ui::MenuItem::item("Previous Row", PreviousRow{})}},
        });
        ui::WindowOptions options;
        options.size = {1000, 480};
        options.min_size = ui::Size{480, 320};
        options.title = "UI Demo";
        options.app_id = "org.example.ui-demo";
        ui::WindowResult opened = cx.open_window(options, [](ui::Window& w, ui::App& app) {
            // Prepares the view before it is first rendered. Opening the palette and focusing it
            // go together here, as they do in the TogglePalette handler.
            return app.new_entity<Demo>([&](ui::Context<Demo>& c) {
                Demo d;
                d.log.set_follow_end(true);
                d.palette_open = true;
                d.palette_focus.focus(w);
                (void)c;
                return d;
            });
        });
        // An ordinary run ends its setup here, so --show and --delay have no effect without
        // --screenshot.
        if (!opened || screenshot.empty()) return;
        // Holds the window's id, not a pointer, because the window may be closed while the task
        // waits. The options are captured by value, since the task goes on after this callback has
        // returned.
        cx.spawn([screenshot, delay_ms, show,
                  id = opened.window->id()](ui::AsyncApp app) -> ui::Task<void> {
              // Gives the window time to draw, as bounds_of below can find only elements that have
              // been drawn.
              co_await app.timer(std::chrono::milliseconds(delay_ms));
              ui::Window* w = app.window(id);
              if (!w) co_return;
              // Sends a press and a release at the element's centre; a click needs both on the
              // same element. If no element with that id was drawn, nothing is sent.
              const auto click = [](ui::Window& win, const char* target) {
                  if (auto b = win.bounds_of(target)) {
                      win.mouse_down({b->center(), ui::MouseButton::Left, {}, 1});
                      win.mouse_up({b->center(), ui::MouseButton::Left, {}, 1});
                  }
              };
              if (show == "menu") {
                  click(*w, "switcher");
              } else if (show == "tooltip") {
                  if (auto b = w->bounds_of("tipped"))
                      w->mouse_move({b->center(), std::nullopt, {}});
              } else if (show == "popup") {
                  click(*w, "open-popup");
              } else if (auto row = w->bounds_of(ui::ElementId("row", 3))) {
                  // Rest the mouse on a row, so that the picture shows its hover colour.
                  w->mouse_move({row->center(), std::nullopt, {}});
              }
              // A second wait lets the effect of the input reach the screen. The tooltip gets
              // longer because it appears after a delay of its own.
              co_await app.timer(std::chrono::milliseconds(show == "tooltip" ? 800 : 300));
              // Looked up again, because the earlier pointer may be stale after the wait.
              ui::Window* target = app.window(id);
              // The pop-up is a separate window, so it has to be searched for by kind. If none is
              // open, the main window is saved instead.
              if (show == "popup") {
                  for (ui::Window* other : app.windows())
                      if (other->kind() == ui::WindowKind::PopUp) target = other;
              }
              // With the window gone there is nothing to save, but the program still quits.
              if (target) target->save_png(screenshot);
              app.quit();
          }).detach();
    });
}
