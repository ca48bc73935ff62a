#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/key_dispatch.h"
#include "ui/scroll.h"
#include "ui/styled.h"

namespace ui {

// The box every view is built from: a flex container with a style, children and mouse behaviour.
class Div : public Element, public Styled<Div> {
public:
    Div();
    Div(Div&&) noexcept;
    Div& operator=(Div&&) noexcept;
    ~Div() override;

    template <class F>
    void apply_style(F&& f) {
        f(style_);
    }
    const Style& style() const { return style_; }

    Div&& id(ElementId id);
    Div&& child(AnyElement child);
    Div&& children(std::vector<AnyElement> children);

    // Runs `f` on the div when `condition` holds: `.when(open, [](ui::Div d) { return ...; })`.
    template <class F>
    Div&& when(bool condition, F&& f) {
        if (condition) *this = f(std::move(*this));
        return std::move(*this);
    }
    template <class T, class F>
    Div&& when_some(const std::optional<T>& value, F&& f) {
        if (value) *this = f(std::move(*this), *value);
        return std::move(*this);
    }

    // Style changes while the mouse is over the element: `.hover([](ui::StyleRefinement s) {
    // return s.bg(c); })`. They change how it is painted, not its layout.
    template <class F>
    Div&& hover(F&& f) {
        hover_style_ = std::make_unique<StyleRefinement>(f(StyleRefinement{}));
        return std::move(*this);
    }

    // Hover groups: a div names a group; a descendant restyles itself while the pointer is over
    // its nearest ancestor of that name (`invisible()` / `visible()` show or hide it, and an
    // invisible element takes no input).
    Div&& group(std::string name);
    template <class F>
    Div&& group_hover(std::string group, F&& f) {
        return set_group_hover(std::move(group), f(StyleRefinement{}));
    }

    // A small view shown near the pointer once it has rested on this element for a moment,
    // gone when it leaves.
    Div&& tooltip(std::function<AnyElement()> build);

    // Files dropped from outside onto this element; the drop goes no further.
    Div&& on_drop(Handler<FileDropEvent> handler);
    // Makes the element the window's title bar: pressing it drags the window, a double click
    // performs the platform's title-bar action. Children that occlude opt out.
    Div&& window_drag_area();
    // Called once the frame is laid out, with the bounds of this element's children.
    Div&& on_children_laid_out(
        std::function<void(const std::vector<Bounds>&, Window&, App&)> handler);

    // A label for assistive technology (and for tests that inspect a frame).
    Div&& aria_label(std::string label);

    // Mouse behaviour. Plain listeners run in the bubble phase (target first, then ancestors);
    // capture listeners run before, from the root down.
    Div&& on_click(Handler<ClickEvent> handler);
    Div&& on_mouse_down(MouseButton button, Handler<MouseDownEvent> handler);
    Div&& on_mouse_up(MouseButton button, Handler<MouseUpEvent> handler);
    Div&& capture_mouse_down(Handler<MouseDownEvent> handler);
    Div&& capture_mouse_up(Handler<MouseUpEvent> handler);
    Div&& on_mouse_move(Handler<MouseMoveEvent> handler);
    Div&& on_scroll_wheel(Handler<ScrollWheelEvent> handler);
    // A mouse button pressed / released anywhere outside this element.
    Div&& on_mouse_down_out(Handler<MouseDownEvent> handler);
    Div&& on_mouse_up_out(Handler<MouseUpEvent> handler);
    // Called with true when the mouse enters and false when it leaves.
    Div&& on_hover(Handler<bool> handler);
    // Elements beneath this one get no mouse events and no hover where it lies.
    Div&& occlude();

    // With overflow_*_scroll, the scroll position lives in `handle` instead of the element state
    // under the element's id, so the view can read and move it.
    Div&& track_scroll(const ScrollHandle& handle);

    // Key dispatch: a key context for bindings, and the focus handle a click on it focuses.
    Div&& key_context(std::string context);
    Div&& track_focus(const FocusHandle& handle);
    // Handles action A when the focus is on this element or inside it (bubble phase), or on its
    // way down to the focus (capture phase).
    template <class A>
    Div&& on_action(std::function<void(const A&, Window&, App&)> fn) {
        return add_action(action_handler<A>(std::move(fn), DispatchPhase::Bubble));
    }
    template <class A>
    Div&& capture_action(std::function<void(const A&, Window&, App&)> fn) {
        return add_action(action_handler<A>(std::move(fn), DispatchPhase::Capture));
    }
    Div&& add_action(ActionHandlerEntry entry);

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    struct Interactivity;
    Interactivity& interactivity();
    Div&& set_group_hover(std::string group, StyleRefinement refinement);
    const Style& base_style() const;
    void register_listeners(ElementContext& cx);

    Style style_;
    std::optional<ElementId> id_;
    std::vector<AnyElement> children_;
    std::unique_ptr<StyleRefinement> hover_style_;
    std::unique_ptr<Interactivity> interactivity_;
    ElementKeys keys_;
    LayoutId layout_id_ = 0;
    HitboxId hitbox_ = kNoHitbox;
};

inline Div div() { return Div(); }

}  // namespace ui
