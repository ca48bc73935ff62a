/*
 * Builds frames by hand from element trees, sends mouse events straight to them and checks the
 * listeners' log, the drawn scene, the focus path and the state kept between frames. The fixture
 * owns the element state store and the current frame; drawing replaces the frame but keeps the
 * store, which is how a press or a counter outlives a redraw. Trees come from lambdas where a test
 * draws more than once, because a frame takes its tree over. A real window and app exist merely to
 * be passed along to the handlers.
 */
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/test_app_context.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

using ui::div;
using ui::px;

// Gives the host window a view with nothing in it, so whatever a test finds comes from its own
// frame.
struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::empty(); }
};

// Frames are built and driven here by hand; the window and app only pass through to handlers.
struct Host {
    // Declared before shell, which is opened from it.
    ui::TestAppContext cx;
    ui::Window& shell = cx.open_window({400, 300}, [](ui::Window&, ui::App& app) {
        return app.new_entity<Blank>([](ui::Context<Blank>&) { return Blank{}; });
    });
    ui::Window& window() { return shell; }
    ui::App& app() { return cx; }
};

// A single press with no modifiers held; tests that need other values build the event themselves.
ui::MouseDownEvent down_at(float x, float y, ui::MouseButton b = ui::MouseButton::Left) {
    return {{x, y}, b, {}, 1};
}
ui::MouseUpEvent up_at(float x, float y, ui::MouseButton b = ui::MouseButton::Left) {
    return {{x, y}, b, {}, 1};
}

// Listeners made by note and by the tests point back here, so a fixture must outlive its frame and
// must not be moved.
struct Fixture {
    // Declared ahead of frame so that it is destroyed after it: each frame is built over this
    // store.
    ui::ElementStateStore state;
    Host host;
    std::unique_ptr<ui::Frame> frame;
    std::vector<std::string> log;

    ui::Frame& draw(ui::AnyElement root, std::optional<ui::Point> mouse = std::nullopt) {
        // Destroys the old frame before the new one is built. Plain assignment would have both
        // alive over the same state for a moment. References to the earlier frame end here.
        frame.reset();
        frame =
            std::make_unique<ui::Frame>(std::move(root), ui::Frame::Options{{400, 300}, 16, mouse},
                                        ui_test::text_system(), state);
        return *frame;
    }
    // Makes a handler for any event type that logs a fixed label and ignores the event, so the log
    // shows order and nothing else.
    template <class E>
    ui::Handler<E> note(std::string what) {
        return [this, what](const E&, ui::Window&, ui::App&) { log.push_back(what); };
    }
    // Three nested boxes: outer 0..200, middle 50..150, inner 75..125 (square).
    ui::AnyElement nested(std::function<ui::Div(ui::Div, const std::string&)> extra) {
        // Offsets count from the parent, so the inner box's 25 lands at 50 + 25 = 75 in the
        // window. extra receives each box with its name and adds the listeners a test wants.
        auto box = [&](const std::string& name, float offset, float size) {
            return extra(
                div().id(name.c_str()).absolute().left(px(offset)).top(px(offset)).size(px(size)),
                name);
        };
        return div().size_full().child(
            box("outer", 0, 200).child(box("middle", 50, 100).child(box("inner", 25, 50))));
    }
};

TEST(MouseDispatch, CaptureRunsRootToTargetThenBubbleBack) {
    Fixture f;
    // A lambda, so the listeners are attached to all three boxes by the same rule and differ just
    // in the box's name.
    auto tree = [&] {
        return f.nested([&](ui::Div d, const std::string& name) {
            return d.capture_mouse_down(f.note<ui::MouseDownEvent>("capture " + name))
                .on_mouse_down(ui::MouseButton::Left, f.note<ui::MouseDownEvent>("bubble " + name));
        });
    };
    f.draw(tree());
    // The point (100, 100) lies in all three boxes, so the path is outer, middle, inner on the way
    // down and the reverse on the way up.
    f.frame->mouse_down(down_at(100, 100), f.host.window(), f.host.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"capture outer", "capture middle", "capture inner",
                                               "bubble inner", "bubble middle", "bubble outer"}));
    f.log.clear();
    // Over the middle box only: the inner one is not on the path.
    f.frame->mouse_down(down_at(60, 60), f.host.window(), f.host.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"capture outer", "capture middle", "bubble middle",
                                               "bubble outer"}));
    f.log.clear();
    // Another button: capture listeners see every press, plain ones only their button.
    f.frame->mouse_down(down_at(100, 100, ui::MouseButton::Right), f.host.window(), f.host.app());
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"capture outer", "capture middle", "capture inner"}));
}

TEST(MouseDispatch, StopPropagationEndsTheDispatch) {
    struct Case {
        const char* stopper;
        std::vector<std::string> expected;
    };
    // Stopping in the capture phase also cancels the whole bubble phase: with "capture middle" the
    // inner box hears nothing at all. The stopping listener's own entry is still there because it
    // logs before it stops.
    const Case cases[] = {
        {"capture middle", {"capture outer", "capture middle"}},
        {"bubble inner", {"capture outer", "capture middle", "capture inner", "bubble inner"}},
        {"bubble middle",
         {"capture outer", "capture middle", "capture inner", "bubble inner", "bubble middle"}},
    };
    for (const Case& c : cases) {
        // A new fixture per case, so no log or press is carried over from the case before.
        Fixture f;
        const std::string stopper = c.stopper;
        auto handler = [&](std::string what) {
            return [&f, what, stopper](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
                f.log.push_back(what);
                // Looks up f.frame when the event arrives. The frame does not exist yet while the
                // tree is being built, so f is captured and not the frame.
                if (what == stopper) f.frame->stop_propagation();
            };
        };
        f.draw(f.nested([&](ui::Div d, const std::string& name) {
            return d.capture_mouse_down(handler("capture " + name))
                .on_mouse_down(ui::MouseButton::Left, handler("bubble " + name));
        }));
        f.frame->mouse_down(down_at(100, 100), f.host.window(), f.host.app());
        EXPECT_EQ(f.log, c.expected) << c.stopper;
    }
}

TEST(MouseDispatch, ClickIsDownAndUpOnTheSameElementAcrossFrames) {
    struct Case {
        const char* name;
        ui::Point down, up;
        bool redraw_between;
        std::vector<std::string> expected;
    };
    // Box a covers x from 0 to 100 and b from 100 to 200. A release at (12, 14) is still on a, so
    // a small slip of the hand remains a click, while (110, 10) is on b.
    const Case cases[] = {
        {"same element", {10, 10}, {12, 14}, false, {"click a"}},
        {"same element, frame redrawn in between", {10, 10}, {12, 14}, true, {"click a"}},
        {"pressed on a, released on b", {10, 10}, {110, 10}, false, {}},
        {"pressed outside, released on a", {300, 250}, {10, 10}, false, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto tree = [&] {
            return div()
                .flex_row()
                .size_full()
                .child(
                    div().id("a").w(px(100)).h(px(100)).on_click(f.note<ui::ClickEvent>("click a")))
                .child(div().id("b").w(px(100)).h(px(100)).on_click(
                    f.note<ui::ClickEvent>("click b")));
        };
        f.draw(tree());
        f.frame->mouse_down({c.down, ui::MouseButton::Left, {}, 1}, f.host.window(), f.host.app());
        // The pressed element is destroyed here and rebuilt, so the click can be matched only by
        // its id and what the state store remembers.
        if (c.redraw_between) f.draw(tree(), c.down);
        f.frame->mouse_up({c.up, ui::MouseButton::Left, {}, 1}, f.host.window(), f.host.app());
        EXPECT_EQ(f.log, c.expected) << c.name;
        // The press is used up: another release clicks nothing.
        f.log.clear();
        f.frame->mouse_up({c.up, ui::MouseButton::Left, {}, 1}, f.host.window(), f.host.app());
        EXPECT_TRUE(f.log.empty()) << c.name;
    }
}

TEST(MouseDispatch, ClickCarriesTheClickCountAndModifiers) {
    Fixture f;
    std::optional<ui::ClickEvent> got;
    // Copies the event out, because the handler's reference is good just for the call.
    f.draw(div().id("a").size(px(50)).on_click(
        [&](const ui::ClickEvent& e, ui::Window&, ui::App&) { got = e; }));
    ui::Modifiers shift;
    shift.shift = true;
    f.frame->mouse_down({{5, 5}, ui::MouseButton::Left, shift, 2}, f.host.window(), f.host.app());
    f.frame->mouse_up({{6, 6}, ui::MouseButton::Left, shift, 2}, f.host.window(), f.host.app());
    // Stops the test here if no click came, before the lines below read the empty optional.
    ASSERT_TRUE(got);
    // A click carries both of its events. The count is read from the press, and (6, 6) rather than
    // (5, 5) shows that the release was passed on as well.
    EXPECT_EQ(got->down.click_count, 2);
    EXPECT_TRUE(got->up.modifiers.shift);
    EXPECT_EQ(got->up.position, (ui::Point{6, 6}));
}

TEST(MouseDispatch, MouseDownOutsideReachesOnlyElementsNotUnderIt) {
    Fixture f;
    f.draw(div()
               .flex_row()
               .size_full()
               .child(div()
                          .id("menu")
                          .size(px(100))
                          .on_mouse_down_out(f.note<ui::MouseDownEvent>("outside menu"))
                          .on_mouse_up_out(f.note<ui::MouseUpEvent>("up outside menu")))
               .child(div().id("other").size(px(100))));
    // Both events fall inside the menu's 100 by 100 square, so neither of its outside listeners
    // may run.
    f.frame->mouse_down(down_at(50, 50), f.host.window(), f.host.app());
    f.frame->mouse_up(up_at(50, 50), f.host.window(), f.host.app());
    EXPECT_TRUE(f.log.empty());
    // The press lands on the neighbour and the release on empty space. Either counts as outside,
    // whether or not another element is there.
    f.frame->mouse_down(down_at(150, 50), f.host.window(), f.host.app());
    f.frame->mouse_up(up_at(350, 250), f.host.window(), f.host.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"outside menu", "up outside menu"}));
}

TEST(MouseDispatch, AnOccludingElementHidesWhatIsBeneathButNotItsAncestors) {
    Fixture f;
    // The page covers x 0 to 200 and the sheet 100 to 300, so they overlap from 100 to 200. The
    // sheet has no listener of its own: at (150, 50) silence from the page can come only from
    // occlusion, while root still hears the press as the sheet's parent.
    f.draw(
        div()
            .id("root")
            .size_full()
            .on_mouse_down(ui::MouseButton::Left, f.note<ui::MouseDownEvent>("root"))
            .child(div()
                       .id("page")
                       .size(px(200))
                       .on_mouse_down(ui::MouseButton::Left, f.note<ui::MouseDownEvent>("page"))
                       .cursor_pointer())
            .child(
                div().id("sheet").absolute().left(px(100)).top(px(0)).size(px(200)).occlude().child(
                    div().id("button").size(px(20)).on_mouse_down(
                        ui::MouseButton::Left, f.note<ui::MouseDownEvent>("button")))));
    f.frame->mouse_down(down_at(50, 50), f.host.window(), f.host.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"page", "root"}));
    // No move was sent and the frame was drawn without a pointer, so the cursor follows from the
    // position of the press.
    EXPECT_EQ(f.frame->cursor(), ui::CursorStyle::PointingHand);
    f.log.clear();
    f.frame->mouse_down(down_at(150, 50), f.host.window(), f.host.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"root"}));
    EXPECT_EQ(f.frame->cursor(), ui::CursorStyle::Arrow);  // the page's pointer is covered
    f.log.clear();
    f.frame->mouse_down(down_at(110, 10), f.host.window(), f.host.app());
    // Occlusion does not affect the sheet's own children: the button spans 100 to 120 across and 0
    // to 20 down, and (110, 10) is on it.
    EXPECT_EQ(f.log, (std::vector<std::string>{"button", "root"}));
}

TEST(MouseDispatch, HoverStylesAndHoverListeners) {
    Fixture f;
    std::vector<bool> hovers;
    const ui::Hsla plain = ui::hsla(0, 0, 0.2f), lit = ui::hsla(0, 0, 0.8f);
    auto tree = [&] {
        return div().size_full().child(
            div()
                .id("row")
                .size(px(100))
                .bg(plain)
                .hover([&](ui::StyleRefinement s) { return s.bg(lit); })
                .on_hover([&](const bool& on, ui::Window&, ui::App&) { hovers.push_back(on); }));
    };
    // Returns the background of the first quad in the scene. That is the row's, since the div
    // around it has none.
    const auto background_of_row = [&](const ui::Frame& frame) {
        for (const auto& p : frame.scene().primitives) {
            if (const auto* q = std::get_if<ui::QuadPrimitive>(&p.shape)) return q->background;
        }
        // An empty optional if no quad was drawn, which then differs from either colour and fails
        // the comparison.
        return std::optional<ui::Hsla>();
    };
    f.draw(tree(), ui::Point{300, 200});
    EXPECT_EQ(background_of_row(*f.frame), plain);
    // Moving within the same element changes nothing; entering it asks for a redraw.
    EXPECT_FALSE(f.frame->mouse_move({{310, 210}, {}, {}}, f.host.window(), f.host.app()).redraw);
    // The move reports that a redraw is due but leaves the drawn scene as it was; the lit colour
    // appears once draw runs again with the pointer at its new place.
    EXPECT_TRUE(f.frame->mouse_move({{50, 50}, {}, {}}, f.host.window(), f.host.app()).redraw);
    EXPECT_FALSE(f.frame->mouse_move({{60, 50}, {}, {}}, f.host.window(), f.host.app()).redraw);
    f.draw(tree(), ui::Point{60, 50});
    EXPECT_EQ(background_of_row(*f.frame), lit);
    EXPECT_TRUE(f.frame->mouse_exited(f.host.window(), f.host.app()).redraw);
    // One entry for going in and one for leaving. Neither the move within the row nor the redraw
    // under a resting pointer tells the listener again.
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
}

TEST(Frame, FocusTargetsAndTheDispatchPath) {
    Fixture f;
    const ui::FocusHandle pane, field;
    f.draw(div().size_full().key_context("App").child(
        div().id("pane").size(px(200)).key_context("Pane").track_focus(pane).child(
            div().id("field").size(px(50)).key_context("Field").track_focus(field))));
    // The field covers 0 to 50 and the pane 0 to 200. Where both are hit the innermost wins, and
    // beyond 200 there is nothing that tracks focus.
    EXPECT_EQ(f.frame->focus_target_at({10, 10}), field.id());
    EXPECT_EQ(f.frame->focus_target_at({100, 100}), pane.id());
    EXPECT_EQ(f.frame->focus_target_at({300, 250}), std::nullopt);
    // Reduces a path to its context names, root first, so it can be compared as plain strings.
    const auto contexts = [](const std::vector<const ui::DispatchNode*>& path) {
        std::vector<std::string> out;
        for (const auto* n : path) out.push_back(n->key_context);
        return out;
    };
    EXPECT_EQ(contexts(f.frame->dispatch_path(field.id())),
              (std::vector<std::string>{"App", "Pane", "Field"}));
    EXPECT_EQ(contexts(f.frame->dispatch_path(pane.id())),
              (std::vector<std::string>{"App", "Pane"}));
    // With no focus the path is the root alone, so window-wide contexts still apply. A handle that
    // no element in the frame tracks gives an empty path instead.
    EXPECT_EQ(contexts(f.frame->dispatch_path(std::nullopt)), (std::vector<std::string>{"App"}));
    EXPECT_TRUE(f.frame->dispatch_path(ui::FocusHandle().id()).empty());
}

TEST(Frame, InspectionListsIdsBoundsAndTexts) {
    Fixture f;
    f.draw(div().size_full().child(
        div().id(ui::ElementId("account-row", 3)).h(px(40)).child(ui::text("Ada Lovelace"))));
    // Ends the test if the row is missing, before the next line reads its bounds.
    ASSERT_TRUE(f.frame->bounds_of({"account-row", 3}));
    EXPECT_EQ(f.frame->bounds_of({"account-row", 3})->size.height, 40);
    // An id is its name and its number together: neither another number nor the bare name finds
    // row 3.
    EXPECT_FALSE(f.frame->has_id({"account-row", 2}));
    EXPECT_FALSE(f.frame->has_id("account-row"));
    EXPECT_EQ(f.frame->ids().front().to_string(), "account-row-3");
    EXPECT_TRUE(f.frame->has_text("Ada Lovelace"));
    // Text is matched whole, so a part of it does not count.
    EXPECT_FALSE(f.frame->has_text("Ada"));
}

}  // namespace

namespace {

TEST(Frame, ABuilderReassignedToItselfKeepsItsChildren) {
    Fixture f;
    ui::Div list = div().flex_col();
    // Assigns the builder the result of its own call. If that call hands back the same builder,
    // the assignment must not empty it and lose the earlier children.
    for (uint64_t i = 0; i < 3; ++i) list = list.child(div().id({"item", i}).h(px(10)));
    list = list.when(true, [](ui::Div d) { return d.child(div().id("last").h(px(5))); });
    f.draw(std::move(list));
    // Rows of height 10 stack up, so the item at index 2 starts at 20 and the last child at 30. A
    // lost child would shift both or leave the id out.
    EXPECT_EQ(f.frame->bounds_of({"item", 2})->origin.y, 20);
    EXPECT_EQ(f.frame->bounds_of("last")->origin.y, 30);
}

}  // namespace

namespace {

// Begins at zero the first time an id path asks for it, so the count tells a fresh state from a
// kept one.
struct Seen {
    int frames = 0;
};

// A custom element: sizes itself, counts the frames it was in through its element state, and
// writes down its phases.
class Probe : public ui::Element, public ui::Measurer {
public:
    // The log and the counts are held by reference, because the tree owns the probes and the test
    // has to read the results from outside.
    Probe(std::vector<std::string>& log, const char* id, std::vector<int>& counts)
        : log_(log), id_(id), counts_(counts) {}
    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        log_.push_back("layout " + id_.name);
        // The state is looked up by id beneath the ids of the enclosing elements, then raised
        // before it is recorded, so a first appearance writes 1.
        counts_.push_back(++cx.element_state<Seen>(id_).frames);
        // Hands itself over as the measurer, so the probe must stay in place until layout has
        // asked for its size.
        return cx.request_measured_layout(style_, *this);
    }
    ui::Size measure(std::optional<float> w, std::optional<float> h, ui::AvailableSpace,
                     ui::AvailableSpace) override {
        // Takes over a width or height already settled by layout and otherwise answers 30 by 12.
        // The available space is ignored, so the probe never shrinks to fit.
        return {w.value_or(30), h.value_or(12)};
    }
    void prepaint(ui::Bounds b, ui::ElementContext&) override {
        log_.push_back("prepaint " + id_.name + " " + std::to_string(int(b.size.width)) + "x" +
                       std::to_string(int(b.size.height)));
    }
    void paint(ui::Bounds b, ui::ElementContext& cx) override {
        log_.push_back("paint " + id_.name);
        cx.paint_quad({b, ui::hsla(0, 1, 0.5f), {}, {}, {}});
    }

private:
    std::vector<std::string>& log_;
    ui::ElementId id_;
    std::vector<int>& counts_;
    ui::Style style_;
};

TEST(Frame, CustomElementsRunThreePhasesAndKeepStateByIdPath) {
    Fixture f;
    std::vector<int> counts;
    auto tree = [&](bool with_b) {
        return div()
            .flex_row()
            .child(div().id("left").child(Probe(f.log, "x", counts)))
            .child(div().id("right").child(Probe(f.log, "x", counts)))
            .when(with_b, [&](ui::Div d) { return d.child(Probe(f.log, "b", counts)); });
    };
    f.draw(tree(true));
    // Each phase finishes for the whole tree before the next begins: all layouts, then all
    // prepaints, then all paints, in child order.
    EXPECT_EQ(f.log, (std::vector<std::string>{
                         "layout x", "layout x", "layout b", "prepaint x 30x12", "prepaint x 30x12",
                         "prepaint b 30x12", "paint x", "paint x", "paint b"}));
    EXPECT_EQ(f.frame->scene().primitives.size(), 3u);
    // Same id under two parents: two states. A frame without "b" drops its state.
    f.draw(tree(true));
    f.draw(tree(false));
    f.draw(tree(true));
    // Reads frame by frame: 1 1 1, then 2 2 2, then 3 3 without b, then 4 4 1. One state shared by
    // both probes named x would have made the first frame 1 2, and a kept b would have ended on 3.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 1}));
}

}  // namespace
