/*
 * Sends keystrokes, typed text, focus moves and mouse events through a test window and checks
 * which listeners hear them and in what order. Two views write what reached them into a log:
 * nested focus areas for keys and text, a pair of buttons for the mouse. Listeners belong to the
 * tree a view last rendered, so a test that changes a view's flags calls notify and runs until
 * parked before the next input. Logs grow from step to step, so the tests take or clear them in
 * between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/div.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace dispatch_actions {
UI_ACTION(test, Escape);
UI_ACTION(test, ClosePalette);
UI_ACTION(test, Quit);
UI_ACTION(test, Up);
}  // namespace dispatch_actions

namespace {

using namespace dispatch_actions;

// A pane holding a palette holding a text field, each with its own focus handle and context:
//   pane ("Pane") > palette ("Palette") > field ("Field")
struct Pane {
    ui::FocusHandle pane, palette, field;
    // When false, the next render leaves out the palette and with it the field.
    bool show_palette = true;
    // Read while rendering, not when the key arrives, so a change takes effect with the next
    // render.
    bool field_propagates_up = false;
    std::vector<std::string> log;
    std::string typed;

    ui::AnyElement render(ui::Window& window, ui::Context<Pane>& cx);
};

// A leaf that registers a text handler for its focus handle while it paints, like a text field.
class FieldElement : public ui::Element {
public:
    // The window is held by reference and must outlive the element; the handler is shared, so the
    // registration made in paint does not depend on this element staying alive.
    FieldElement(ui::Window& w, ui::FocusHandle h, std::shared_ptr<ui::InputHandler> handler)
        : window_(w), handle_(std::move(h)), handler_(std::move(handler)) {}
    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        style_.width = ui::px(50);
        style_.height = ui::px(20);
        return cx.request_layout(style_, {});  // the layout keeps the style for the frame
    }
    void prepaint(ui::Bounds, ui::ElementContext&) override {}
    void paint(ui::Bounds, ui::ElementContext&) override {
        // Registration happens while painting, so a frame that leaves the field out never
        // registers its handler.
        window_.handle_input(handle_, handler_);
    }

private:
    ui::Window& window_;
    ui::Style style_;
    ui::FocusHandle handle_;
    std::shared_ptr<ui::InputHandler> handler_;
};

// Holds the pane weakly: the pane's own tree leads to this handler, and a strong handle here could
// keep the pane alive through itself.
struct TypedInto : ui::InputHandler {
    ui::WeakEntity<Pane> pane;
    void replace_text_in_range(std::optional<ui::Utf16Range>, std::string_view text, ui::Window&,
                               ui::App& app) override {
        // The range is ignored and text is appended, so "h" followed by "I" gives "hI". The view
        // is read within the call and not kept.
        pane.update(app, [&](Pane& p, ui::Context<Pane>&) { p.typed += text; });
    }
};

// Builds a listener for action A that logs a line. A bubbling action ends at the first listener
// that takes it, so propagate must be true for the next one up, or the application, to hear it
// too.
template <class A>
auto logger(ui::Context<Pane>& cx, std::string line, bool propagate = false) {
    return cx.listener([line, propagate](Pane& p, const A&, ui::Window&, ui::Context<Pane>& c) {
        p.log.push_back(line);
        if (propagate) c.propagate();
    });
}

// Builds from the inside out, because child takes its element over: the field goes into the
// palette, the palette into the pane. Both inner parts are built even when show_palette is false
// and are then simply not attached.
ui::AnyElement Pane::render(ui::Window& window, ui::Context<Pane>& cx) {
    auto handler = std::make_shared<TypedInto>();
    handler->pane = cx.weak_entity();
    // The div carries the context, the focus tracking and the action listener, while the
    // FieldElement inside registers text input under the same focus handle. Keys and text
    // therefore both follow that one handle.
    auto field_div = ui::div()
                         .id("field")
                         .key_context("Field")
                         .track_focus(field)
                         .w(ui::px(100))
                         .h(ui::px(30))
                         .on_action<Up>(logger<Up>(cx, "field up", field_propagates_up))
                         .child(FieldElement(window, field, handler));
    // Listens for Escape in the capture phase as a probe: with the palette focused the key is
    // bound to ClosePalette instead, so this line must not show up in the expected logs.
    auto palette_div = ui::div()
                           .id("palette")
                           .key_context("Palette")
                           .track_focus(palette)
                           .p(ui::px(10))
                           .capture_action<Escape>(logger<Escape>(cx, "palette capture escape"))
                           .on_action<ClosePalette>(logger<ClosePalette>(cx, "close palette"))
                           .on_action<Up>(logger<Up>(cx, "palette up"))
                           .child(std::move(field_div));
    return ui::div()
        .id("pane")
        .key_context("Pane")
        .track_focus(pane)
        .size_full()
        .p(ui::px(20))
        .capture_action<ClosePalette>(logger<ClosePalette>(cx, "pane capture close palette"))
        .on_action<Escape>(logger<Escape>(cx, "escape"))
        .when(show_palette, [&](ui::Div d) { return d.child(std::move(palette_div)); })
        .child(ui::div().id("outside").w(ui::px(40)).h(ui::px(40)));
}

// Member order matters: the pane and the window are made from cx, and the window's builder returns
// pane, so both must already exist. Handlers capture this, so a fixture has to stay where it was
// built.
struct Fixture {
    ui::TestAppContext cx;
    ui::Entity<Pane> pane = cx.new_entity<Pane>([](ui::Context<Pane>&) { return Pane{}; });
    ui::Window& window = cx.open_window({400, 300}, [this](ui::Window&, ui::App&) { return pane; });
    std::vector<std::string> app_log;

    Fixture() {
        // Escape is bound twice on purpose. With "Palette" on the focus path the narrower binding
        // wins; elsewhere the one without a context applies.
        cx.bind_keys({
            {"escape", Escape{}},
            {"escape", ClosePalette{}, "Palette"},
            {"cmd-q", Quit{}},
            {"up", Up{}, "Field"},
        });
        // These two run at the application level, after the focus path has had its chance, and
        // write to app_log so that they can be told from the pane's own listeners.
        cx.on_action<Quit>([this](const Quit&, ui::App&) { app_log.push_back("quit"); });
        cx.on_action<Up>([this](const Up&, ui::App&) { app_log.push_back("app up"); });
    }
    // Takes a pointer to member, so a table of cases can name the handle to focus. The focus
    // change waits for the update to end, and the loop is then drained so the next keystroke sees
    // the new path.
    void focus(ui::FocusHandle Pane::*which) {
        pane.update(cx, [&](Pane& p, ui::Context<Pane>&) { (p.*which).focus(window); });
        cx.run_until_parked();
    }
    // Moves the log out and leaves an empty one behind, so the next step compares just its own
    // entries.
    std::vector<std::string> take_log() {
        return pane.update(cx,
                           [](Pane& p, ui::Context<Pane>&) { return std::exchange(p.log, {}); });
    }
};

TEST(KeyDispatch, ClosestContextWinsAlongTheFocusPath) {
    Fixture f;
    struct Case {
        ui::FocusHandle Pane::*focus;
        std::vector<std::string> expected;
    };
    // From the field the path is Pane, Palette, Field: Palette is on it, so escape becomes
    // ClosePalette. From the pane the path is Pane alone, so escape stays Escape and the palette's
    // capture listener is not reached.
    const Case cases[] = {
        {&Pane::field, {"pane capture close palette", "close palette"}},
        {&Pane::palette, {"pane capture close palette", "close palette"}},
        {&Pane::pane, {"escape"}},
    };
    for (const Case& c : cases) {
        f.focus(c.focus);
        f.cx.simulate_keystrokes(f.window, "escape");
        EXPECT_EQ(f.take_log(), c.expected);
    }
    // A context-less binding works from anywhere, and reaches the application's handler.
    f.cx.simulate_keystrokes(f.window, "cmd-q ctrl-q");
    // Two entries, because the binding written cmd-q is expected to answer ctrl-q as well.
    EXPECT_EQ(f.app_log, (std::vector<std::string>{"quit", "quit"}));
}

TEST(KeyDispatch, CaptureGoesDownThenBubbleGoesUpUntilTaken) {
    Fixture f;
    f.focus(&Pane::field);
    // The key is bound in the "Field" context, and the field's listener takes the action, so
    // neither the palette nor the application logs it.
    f.cx.simulate_keystrokes(f.window, "up");
    EXPECT_EQ(f.take_log(), std::vector<std::string>{"field up"});
    EXPECT_TRUE(f.app_log.empty());

    // The field lets Up go on: the palette takes it, the application never sees it.
    f.pane.update(f.cx, [](Pane& p, ui::Context<Pane>& cx) {
        // The flag is baked into the listener at render time. Without notify and the drain below,
        // the old listener would still stop the action at the field.
        p.field_propagates_up = true;
        cx.notify();
    });
    f.cx.run_until_parked();
    f.cx.simulate_keystrokes(f.window, "up");
    EXPECT_EQ(f.take_log(), (std::vector<std::string>{"field up", "palette up"}));
    EXPECT_TRUE(f.app_log.empty());

    // Capture handlers see an action on its way down without taking it.
    f.focus(&Pane::palette);
    // The pane's capture listener logs first and the palette's bubble listener still gets the
    // action, which shows that capturing did not take it.
    f.cx.simulate_keystrokes(f.window, "escape");
    EXPECT_EQ(f.take_log(),
              (std::vector<std::string>{"pane capture close palette", "close palette"}));
    // With no handler on the path, the application's handler takes it.
    f.focus(&Pane::pane);
    // Dispatches the action directly, since the "up" key is bound under "Field" and would do
    // nothing here. True means someone handled it, in this case the application.
    EXPECT_TRUE(f.window.dispatch_action(Up{}));
    EXPECT_TRUE(f.take_log().empty());
    EXPECT_EQ(f.app_log, std::vector<std::string>{"app up"});
}

TEST(KeyDispatch, TypedTextNoBindingTakesGoesToTheFocusedInput) {
    Fixture f;
    f.focus(&Pane::field);
    // Shift makes the second letter a capital and space types a blank, giving "hI "; the next call
    // appends a word with a non-ASCII letter.
    f.cx.simulate_keystrokes(f.window, "h shift-i space");
    f.cx.simulate_input(f.window, "héllo");
    EXPECT_EQ(f.pane.read(f.cx).typed, "hI héllo");
    // Without focus on the field nothing receives text.
    f.focus(&Pane::pane);
    f.cx.simulate_input(f.window, "x");
    EXPECT_EQ(f.pane.read(f.cx).typed, "hI héllo");
}

TEST(Focus, MovesAfterTheUpdateAndTellsListeners) {
    Fixture f;
    std::vector<std::string> events;
    // The test reads the focus handles outside any update, so it keeps a reference to the pane
    // itself. It stays good as long as the fixture's entity handle keeps the pane in place.
    Pane& p = const_cast<Pane&>(f.pane.read(f.cx));
    auto in = f.window.on_focus_in(p.palette,
                                   [&](ui::Window&, ui::App&) { events.push_back("palette in"); });
    auto out = f.window.on_focus_out(
        p.palette, [&](ui::Window&, ui::App&) { events.push_back("palette out"); });
    auto lost = f.window.on_focus_lost([&](ui::Window&, ui::App&) { events.push_back("lost"); });

    f.pane.update(f.cx, [&](Pane& p, ui::Context<Pane>&) {
        p.field.focus(f.window);
        EXPECT_FALSE(p.field.is_focused(f.window));  // deferred until the update ends
    });
    // is_focused asks for exactly this handle, while contains_focused also accepts focus further
    // down. With the field focused, the palette contains the focus without having it.
    EXPECT_TRUE(p.field.is_focused(f.window));
    EXPECT_TRUE(p.palette.contains_focused(f.window));
    EXPECT_TRUE(p.pane.contains_focused(f.window));
    EXPECT_FALSE(p.palette.is_focused(f.window));
    EXPECT_EQ(events, std::vector<std::string>{"palette in"});

    f.focus(&Pane::palette);  // still inside the palette: no news
    EXPECT_EQ(events, std::vector<std::string>{"palette in"});
    f.focus(&Pane::pane);
    // The pane lies above the palette, so focus has left the palette. It is not lost, since the
    // pane holds it now.
    EXPECT_EQ(events, (std::vector<std::string>{"palette in", "palette out"}));

    // A click on a tracked element focuses it.
    f.cx.click(f.window, ui::ElementId("field"));
    EXPECT_TRUE(p.field.is_focused(f.window));

    // The focused element leaves the frame: focus is lost.
    events.clear();
    // Hiding the palette removes the focused field from the next frame. The palette reports focus
    // out first, and then the window reports it lost.
    f.pane.update(f.cx, [](Pane& p, ui::Context<Pane>& cx) {
        p.show_palette = false;
        cx.notify();
    });
    f.cx.run_until_parked();
    EXPECT_FALSE(f.window.focused());
    EXPECT_EQ(events, (std::vector<std::string>{"palette out", "lost"}));
}

}  // namespace

namespace {

struct Buttons {
    // Counts the calls to render, which is how the test tells a redraw from an idle pass.
    int renders = 0;
    std::vector<std::string> log;
    ui::AnyElement render(ui::Window&, ui::Context<Buttons>& cx) {
        ++renders;
        auto button = [&](const char* id) {
            // Copied into a string because the listeners run long after this call and capture it
            // by value.
            std::string name = id;
            return ui::div()
                .id(id)
                .w(ui::px(80))
                .h(ui::px(30))
                .bg(ui::Hsla{0, 0, 0.9f, 1})
                .hover([](ui::StyleRefinement s) {
                    return s.bg(ui::Hsla{0, 0, 0.5f, 1});
                })
                .on_click(cx.listener(
                    [name](Buttons& b, const ui::ClickEvent&, ui::Window&, ui::Context<Buttons>&) {
                        b.log.push_back("click " + name);
                    }))
                .on_mouse_down_out(cx.listener(
                    [name](Buttons& b, const ui::MouseDownEvent&, ui::Window&,
                           ui::Context<Buttons>&) { b.log.push_back("down outside " + name); }));
        };
        return ui::div()
            .flex_row()
            .gap(ui::px(10))
            .size_full()
            .child(button("left"))
            .child(button("right"));
    }
};

// Covers both halves of mouse handling: a redraw when the hovered element changes, and a click
// that needs press and release on the same button.
TEST(MouseThroughTheWindow, HoverRedrawsAndClicksNeedDownAndUpOnOneElement) {
    ui::TestAppContext cx;
    auto view = cx.new_entity<Buttons>([](ui::Context<Buttons>&) { return Buttons{}; });
    ui::Window& window = cx.open_window({300, 100}, [&](ui::Window&, ui::App&) { return view; });
    // The bounds come from the frame already drawn when the window opened. With a width of 80 and
    // a gap of 10 the second button starts at x = 90.
    const ui::Bounds left = *window.bounds_of("left");
    const ui::Bounds right = *window.bounds_of("right");
    EXPECT_EQ(left, (ui::Bounds{{0, 0}, {80, 30}}));
    EXPECT_EQ(right, (ui::Bounds{{90, 0}, {80, 30}}));

    // Later checks count from here, so they do not depend on how many renders opening the window
    // took.
    const int renders = view.read(cx).renders;
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx).renders, renders);  // idle: no new frame
    cx.move_mouse(window, left.center());
    EXPECT_EQ(view.read(cx).renders, renders + 1);  // hover changed what is drawn
    cx.move_mouse(window, {left.center().x + 1, left.center().y});
    EXPECT_EQ(view.read(cx).renders, renders + 1);  // still over the same element

    cx.click(window, "right");
    // The left button's entry comes first because it is logged on the press, while the click waits
    // for the release.
    EXPECT_EQ(view.read(cx).log, (std::vector<std::string>{"down outside left", "click right"}));
    // Refers to the view's live log, so the same name shows what the drag adds after the clear.
    auto& log = const_cast<Buttons&>(view.read(cx)).log;
    log.clear();
    cx.drag(window, left.center(), right.center());  // down on one, up on the other
    // The press at (40, 15) is outside the right button, which logs it. The release at (130, 15)
    // is on another element than the press, so neither button is clicked.
    EXPECT_EQ(log, std::vector<std::string>{"down outside right"});
}

}  // namespace
