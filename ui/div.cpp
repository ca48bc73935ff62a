/*
 * Collects style, children and handlers through chained setters, then takes them through
 * request_layout, prepaint and paint, in that order. Layout sets the keys and layout id that the
 * later passes reuse; prepaint settles scrolling, resolves the group's hover and makes the hitbox;
 * paint draws the box, hands handlers to the frame and goes on to the children. State that must
 * outlast the element, such as a press or a scroll offset, sits in the context's store under the
 * div's keys. The listeners capture `this`, so the div must not move while the frame uses them.
 */
#include "ui/div.h"

#include <limits>

#include "ui/tooltip.h"
#include "ui/window.h"

namespace ui {

// Allocated on first need and absent from a plain div, so readers test the pointer first. Prepaint
// also creates it for a div that scrolls.
struct Div::Interactivity {
    std::vector<Handler<ClickEvent>> click;
    std::vector<std::pair<MouseButton, Handler<MouseDownEvent>>> mouse_down;
    std::vector<std::pair<MouseButton, Handler<MouseUpEvent>>> mouse_up;
    std::vector<Handler<MouseDownEvent>> capture_down;
    std::vector<Handler<MouseUpEvent>> capture_up;
    std::vector<Handler<MouseMoveEvent>> mouse_move;
    std::vector<Handler<ScrollWheelEvent>> scroll;
    std::vector<Handler<MouseDownEvent>> down_out;
    std::vector<Handler<MouseUpEvent>> up_out;
    std::vector<Handler<bool>> hover;
    bool occlude = false;
    std::string key_context;
    std::optional<FocusId> focus;
    std::vector<ActionHandlerEntry> actions;
    // The press of a click in progress, taken out of the element state when the button goes up.
    std::optional<MouseDownEvent> releasing;
    std::shared_ptr<ScrollState> tracked_scroll;  // from track_scroll
    std::shared_ptr<ScrollState> scroll_state;    // this frame's, when the div scrolls
    std::string group;
    std::string hover_group;
    std::unique_ptr<StyleRefinement> group_refinement;
    // The style with the group's hover applied, while it is; apart, as most divs never have it.
    std::unique_ptr<Style> grouped;
    std::function<AnyElement()> tooltip;
    AnyElement tooltip_overlay;
    std::optional<std::string> label;
    std::vector<Handler<FileDropEvent>> drop;
    bool drag_area = false;
    std::function<void(const std::vector<Bounds>&, Window&, App&)> children_laid_out;

    // Decides whether the mouse listener is registered. Hover handlers and the tooltip are left
    // out, as the separate hover listener serves them. A new kind of mouse handler missing here
    // would not be called on a div without the others.
    bool listens() const {
        return !click.empty() || !mouse_down.empty() || !mouse_up.empty() ||
               !capture_down.empty() || !capture_up.empty() || !mouse_move.empty() ||
               !scroll.empty() || !down_out.empty() || !up_out.empty() || !drop.empty() ||
               drag_area;
    }
};

namespace {

// The scroll position of a div that scrolls without a handle.
struct DivScroll {
    std::shared_ptr<ScrollState> state = std::make_shared<ScrollState>();
};

bool scrolls(const Style& s) {
    return s.overflow_x == Overflow::Scroll || s.overflow_y == Overflow::Scroll;
}

// Whether an element that occludes lies under the pointer above `hitbox` (a pill in a title
// bar): the title bar then leaves the press to it.
bool covered_by_occluder(const ElementContext& cx, HitboxId hitbox) {
    // The list runs from the top down. With a pill over a bar it holds pill, bar: asked about the
    // bar, the loop meets the occluding pill first and answers true.
    for (HitboxId id : cx.hovered) {
        // Tested before `occludes`, so a hitbox that occludes doesn't count as covering itself.
        if (id == hitbox) return false;
        if (cx.hitboxes[id].occludes) return true;
    }
    return false;
}

// What a div remembers between frames.
struct DivState {
    std::optional<MouseDownEvent> pressed;  // a click in progress
    bool hovered = false;
};

}  // namespace

// These are defined here, where Interactivity is a complete type, as destroying the pointer to it
// requires.
Div::Div() = default;
Div::Div(Div&&) noexcept = default;
// Safe against itself, so that `d = d.child(x)` in a loop keeps d.
Div& Div::operator=(Div&& other) noexcept {
    // A chain on d returns d itself as an rvalue. Moving each member onto itself would leave the
    // containers in an unspecified state.
    if (this == &other) return *this;
    style_ = std::move(other.style_);
    id_ = std::move(other.id_);
    children_ = std::move(other.children_);
    hover_style_ = std::move(other.hover_style_);
    interactivity_ = std::move(other.interactivity_);
    keys_ = other.keys_;
    layout_id_ = other.layout_id_;
    hitbox_ = other.hitbox_;
    return *this;
}
Div::~Div() = default;

Div::Interactivity& Div::interactivity() {
    if (!interactivity_) interactivity_ = std::make_unique<Interactivity>();
    return *interactivity_;
}

// Setters return this same div as an rvalue, not a new one, so a chain copies nothing; a reference
// kept to a temporary's result dangles once the statement ends.
Div&& Div::id(ElementId id) {
    id_ = std::move(id);
    return std::move(*this);
}

Div&& Div::child(AnyElement child) {
    // An empty element is skipped and takes no index: of three children with the second empty, the
    // third gets index 1, and with it the keys of index 1.
    if (child) children_.push_back(std::move(child));
    return std::move(*this);
}

Div&& Div::children(std::vector<AnyElement> children) {
    for (auto& c : children) {
        if (c) children_.push_back(std::move(c));
    }
    return std::move(*this);
}

// Handlers add up and run in the order added, until one stops the event.
Div&& Div::on_click(Handler<ClickEvent> h) {
    interactivity().click.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_mouse_down(MouseButton b, Handler<MouseDownEvent> h) {
    interactivity().mouse_down.emplace_back(b, std::move(h));
    return std::move(*this);
}
Div&& Div::on_mouse_up(MouseButton b, Handler<MouseUpEvent> h) {
    interactivity().mouse_up.emplace_back(b, std::move(h));
    return std::move(*this);
}
Div&& Div::capture_mouse_down(Handler<MouseDownEvent> h) {
    interactivity().capture_down.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::capture_mouse_up(Handler<MouseUpEvent> h) {
    interactivity().capture_up.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_mouse_move(Handler<MouseMoveEvent> h) {
    interactivity().mouse_move.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_scroll_wheel(Handler<ScrollWheelEvent> h) {
    interactivity().scroll.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_mouse_down_out(Handler<MouseDownEvent> h) {
    interactivity().down_out.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_mouse_up_out(Handler<MouseUpEvent> h) {
    interactivity().up_out.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::on_hover(Handler<bool> h) {
    interactivity().hover.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::occlude() {
    interactivity().occlude = true;
    return std::move(*this);
}
Div&& Div::key_context(std::string context) {
    interactivity().key_context = std::move(context);
    return std::move(*this);
}
Div&& Div::track_focus(const FocusHandle& handle) {
    interactivity().focus = handle.id();
    return std::move(*this);
}
Div&& Div::track_scroll(const ScrollHandle& handle) {
    interactivity().tracked_scroll = handle.state();
    return std::move(*this);
}
Div&& Div::group(std::string name) {
    interactivity().group = std::move(name);
    return std::move(*this);
}
Div&& Div::set_group_hover(std::string group, StyleRefinement refinement) {
    interactivity().hover_group = std::move(group);
    interactivity().group_refinement = std::make_unique<StyleRefinement>(std::move(refinement));
    return std::move(*this);
}
Div&& Div::tooltip(std::function<AnyElement()> build) {
    interactivity().tooltip = std::move(build);
    return std::move(*this);
}
Div&& Div::on_drop(Handler<FileDropEvent> h) {
    interactivity().drop.push_back(std::move(h));
    return std::move(*this);
}
Div&& Div::window_drag_area() {
    interactivity().drag_area = true;
    return std::move(*this);
}
Div&& Div::on_children_laid_out(
    std::function<void(const std::vector<Bounds>&, Window&, App&)> handler) {
    interactivity().children_laid_out = std::move(handler);
    return std::move(*this);
}
Div&& Div::aria_label(std::string label) {
    interactivity().label = std::move(label);
    return std::move(*this);
}
// The group's hover is included once prepaint has run; the div's own hover isn't, as paint adds
// that to a copy. Layout, scrolling and clipping read style_ directly, so hovering can't change
// them.
const Style& Div::base_style() const {
    return interactivity_ && interactivity_->grouped ? *interactivity_->grouped : style_;
}
Div&& Div::add_action(ActionHandlerEntry entry) {
    interactivity().actions.push_back(std::move(entry));
    return std::move(*this);
}

LayoutId Div::request_layout(ElementContext& cx) {
    // Without an id these are the keys the parent set, made from the child's index when the parent
    // is a div, so a sibling inserted before it shifts them and the state kept under them.
    keys_ = id_ ? cx.keys_with_id(*id_) : cx.keys();
    const bool text = !style_.text.empty();
    if (text) cx.push_text_style(style_.text);
    // The scratch is a stack shared by nested divs. With base 3 and two children, each child div
    // puts the size back before returning, so the two ids land at 3 and 4, and the final resize
    // returns it to 3.
    const size_t base = cx.layout_scratch.size();
    for (size_t i = 0; i < children_.size(); ++i) {
        // child_keys builds on the current keys, which the previous child may have changed, so
        // they are put back first.
        cx.set_keys(keys_);
        cx.set_keys(cx.child_keys(i));
        children_[i].request_layout(cx);
        cx.layout_scratch.push_back(children_[i].layout_id());
    }
    cx.set_keys(keys_);
    if (interactivity_ && interactivity_->tooltip) {
        // Laid out apart: it is placed against the pointer, not among the children.
        interactivity_->tooltip_overlay = Tooltip::build(cx, keys_.node, interactivity_->tooltip);
        cx.set_keys(cx.child_keys(children_.size()));  // its state apart from the children's
        if (interactivity_->tooltip_overlay) interactivity_->tooltip_overlay.request_layout(cx);
        cx.set_keys(keys_);
    }
    if (text) cx.pop_text_style();
    // The pointer is taken after the last push, as growing the scratch can move its storage.
    layout_id_ = cx.request_layout(
        style_, std::span<const LayoutId>(cx.layout_scratch.data() + base, children_.size()));
    cx.layout_scratch.resize(base);
    return layout_id_;
}

void Div::prepaint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    // Hitbox ids index this frame's list, so an old one must not survive the early return below.
    hitbox_ = kNoHitbox;
    if (interactivity_ && interactivity_->group_refinement) {
        // The group's hover is read from where the pointer is: it may hide or show this div.
        interactivity_->grouped.reset();
        // Looked up before this div pushes its own group, so a div that carries the name it hovers
        // by finds an enclosing group, if any, not itself.
        const HitboxId g = cx.group_hitbox(interactivity_->hover_group);
        const auto mouse = cx.mouse_position();
        // A bounds test, not is_hovered: an occluder above the group makes no difference, and no
        // pointer means no hover.
        if (g != kNoHitbox && mouse && cx.hitboxes[g].bounds.contains(*mouse)) {
            interactivity_->grouped = std::make_unique<Style>(style_);
            interactivity_->group_refinement->apply_to(*interactivity_->grouped);
        }
    }
    const Style& style = base_style();
    // The whole subtree goes without hitboxes and isn't painted. The div's own hover style can't
    // reveal it, as paint makes this same test before applying it; a group's can.
    if (style.invisible) return;
    if (id_) cx.record_id(*id_, bounds);
    if (interactivity_ && interactivity_->label) {
        cx.labels.push_back({*interactivity_->label, bounds, id_});
    }
    // Each of these needs a hitbox. Key context and actions don't: they go to the dispatch node,
    // which is pushed without one.
    const bool interactive =
        interactivity_ &&
        (interactivity_->listens() || interactivity_->occlude || !interactivity_->hover.empty() ||
         interactivity_->focus || interactivity_->tooltip || !interactivity_->group.empty());
    const bool scroll = scrolls(style_);
    if (scroll) {
        // Called instead of reading the pointer: a div that scrolls by style alone may have no
        // Interactivity yet, and paint relies on it to reach scroll_state.
        Interactivity& in = interactivity();
        // Kept beside the div's own state under the same key.
        constexpr uint64_t kScrollKey = 0x5c0011;
        in.scroll_state =
            in.tracked_scroll
                ? in.tracked_scroll
                : cx.state_store().get<DivScroll>(combine_keys(keys_.node, kScrollKey)).state;
        settle_scroll(*in.scroll_state, layout_id_, children_, style_, bounds,
                      in.tracked_scroll != nullptr, cx);
    }
    if (interactive || scroll || hover_style_ || style.cursor) {
        hitbox_ = cx.insert_hitbox(bounds, interactivity_ && interactivity_->occlude);
        if (hover_style_ ||
            (interactivity_ && (interactivity_->tooltip || !interactivity_->group.empty()))) {
            cx.hitboxes[hitbox_].shows_hover = true;
        }
        if (style.cursor) cx.set_cursor(hitbox_, *style.cursor);
        if (interactivity_ && interactivity_->focus) {
            cx.focus_targets.push_back({hitbox_, *interactivity_->focus});
        }
        cx.push_hitbox_parent(hitbox_);
    }
    const bool grouping = hitbox_ != kNoHitbox && interactivity_ && !interactivity_->group.empty();
    if (grouping) cx.push_group(interactivity_->group, hitbox_);
    const bool clip_x = style_.overflow_x != Overflow::Visible;
    const bool clip_y = style_.overflow_y != Overflow::Visible;
    if (clip_x || clip_y) {
        // The clip is one rectangle, so an axis that isn't clipped is opened wide: with vertical
        // clipping alone, x runs from -1000000 to 1000000.
        constexpr float kFar = 1e6f;
        Bounds c = bounds;
        if (!clip_x) {
            c.origin.x = -kFar;
            c.size.width = 2 * kFar;
        }
        if (!clip_y) {
            c.origin.y = -kFar;
            c.size.height = 2 * kFar;
        }
        cx.push_clip(c);
    }
    // Pushed after the clip, so the clip stays put while the children move under it.
    if (scroll) cx.push_element_offset(interactivity_->scroll_state->offset);
    for (auto& child : children_) child.prepaint(cx);
    // Undone in the reverse order of the pushes, each under the same condition as its push.
    if (scroll) cx.pop_element_offset();
    if (clip_x || clip_y) cx.pop_clip();
    if (grouping) cx.pop_group();
    if (hitbox_ != kNoHitbox) cx.pop_hitbox_parent();
    // Outside the clip, offset and group, so a tooltip isn't cut off at the div's edge or scrolled
    // with its children.
    if (interactivity_ && interactivity_->tooltip_overlay) {
        interactivity_->tooltip_overlay.prepaint(cx);
    }
    if (interactivity_ && interactivity_->children_laid_out) {
        std::vector<Bounds> laid_out;
        laid_out.reserve(children_.size());
        for (auto& child : children_) laid_out.push_back(cx.layout_bounds(child.layout_id()));
        cx.after_layout.push_back([fn = interactivity_->children_laid_out, laid_out](
                                      Window& w, App& a) { fn(laid_out, w, a); });
    }
}

void Div::paint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    const Style* style = &base_style();
    if (style->invisible) return;
    if (interactivity_ && interactivity_->tooltip) {
        Tooltip::note_hover(cx, keys_.node, cx.is_hovered(hitbox_));
    }
    if (interactivity_ && interactivity_->tooltip_overlay) {
        interactivity_->tooltip_overlay.paint(cx);
    }
    // At function scope, as `style` may point to it until the end of paint.
    Style hovered;
    if (hover_style_ && cx.is_hovered(hitbox_)) {
        hovered = *style;
        hover_style_->apply_to(hovered);
        style = &hovered;
    }
    const bool faded = style->opacity != 1;
    if (faded) cx.push_opacity(style->opacity);
    if (!style->shadows.empty()) cx.paint_shadows(bounds, style->corner_radii, style->shadows);
    cx.paint_box(bounds, *style);
    const bool text = !style->text.empty();
    if (text) cx.push_text_style(style->text);
    // Worked out before the actions are moved away, so that the pop near the end matches the push.
    const bool dispatch =
        interactivity_ && (!interactivity_->key_context.empty() || interactivity_->focus ||
                           !interactivity_->actions.empty());
    // The frame keeps the handlers; the element is done with them after this paint.
    if (dispatch) {
        cx.push_dispatch_node(interactivity_->key_context, interactivity_->focus,
                              std::move(interactivity_->actions));
    }
    if (hitbox_ != kNoHitbox && interactivity_) register_listeners(cx);
    if (hitbox_ != kNoHitbox && scrolls(style_)) {
        listen_for_wheel(cx, hitbox_, interactivity_->scroll_state,
                         style_.overflow_x == Overflow::Scroll,
                         style_.overflow_y == Overflow::Scroll);
    }

    const bool clip_x = style_.overflow_x != Overflow::Visible;
    const bool clip_y = style_.overflow_y != Overflow::Visible;
    if (clip_x || clip_y) {
        constexpr float kFar = 1e6f;
        Bounds c = bounds;
        if (!clip_x) {
            c.origin.x = -kFar;
            c.size.width = 2 * kFar;
        }
        if (!clip_y) {
            c.origin.y = -kFar;
            c.size.height = 2 * kFar;
        }
        // The clip is repeated for painting, but not the scroll offset: prepaint has already
        // placed the children with it.
        cx.push_clip(c);
    }
    for (auto& child : children_) child.paint(cx);
    if (clip_x || clip_y) cx.pop_clip();

    if (dispatch) cx.pop_dispatch_node();
    if (text) cx.pop_text_style();
    if (faded) cx.pop_opacity();
}

void Div::register_listeners(ElementContext& cx) {
    Interactivity& in = *interactivity_;
    const ElementKeys keys = keys_;
    // Touch the state so that a press survives the frames drawn before its release.
    DivState& state = cx.element_state<DivState>();
    if (!in.hover.empty() || in.tooltip) {
        state.hovered = cx.is_hovered(hitbox_);
        cx.hover_listeners.push_back([this, &cx, keys](Window& w, App& a) {
            DivState& s = cx.state_store().get<DivState>(keys.node);
            const bool now = cx.is_hovered(hitbox_);
            if (now == s.hovered) return;
            // Stored before the handlers run, so one that causes another check doesn't get the
            // same change twice.
            s.hovered = now;
            if (!now && interactivity_->tooltip) Tooltip::left(cx.state_store(), keys.node);
            for (auto& h : interactivity_->hover) h(now, w, a);
        });
    }
    if (!in.listens()) return;
    cx.on_mouse_event(
        [this, &cx, keys](const AnyMouseEvent& event, DispatchPhase phase, Window& w, App& a) {
            Interactivity& in = *interactivity_;
            const bool hovered = cx.is_hovered(hitbox_);
            const auto go_on = [&cx] { return cx.propagating; };
            if (const auto* down = std::get_if<MouseDownEvent>(&event)) {
                if (phase == DispatchPhase::Capture) {
                    if (!hovered) {
                        // The loop doesn't ask go_on, so one of these stopping the event doesn't
                        // silence the rest.
                        for (auto& h : in.down_out) h(*down, w, a);
                    } else {
                        for (auto& h : in.capture_down) {
                            if (!go_on()) return;
                            h(*down, w, a);
                        }
                    }
                    return;
                }
                if (!hovered) return;
                if (!in.click.empty() && down->button == MouseButton::Left) {
                    // Kept in the store because a redraw may replace this div before the release.
                    // Recorded ahead of the handlers, so one that stops the press doesn't lose the
                    // click.
                    cx.state_store().get<DivState>(keys.node).pressed = *down;
                }
                for (auto& [button, h] : in.mouse_down) {
                    if (!go_on()) return;
                    if (button == down->button) h(*down, w, a);
                }
                // The count must be exactly 2, so the third press of a triple click does nothing
                // more.
                if (in.drag_area && down->button == MouseButton::Left && go_on() &&
                    down->click_count == 2 && !covered_by_occluder(cx, hitbox_)) {
                    w.title_bar_double_click();
                }
            } else if (const auto* up = std::get_if<MouseUpEvent>(&event)) {
                if (phase == DispatchPhase::Capture) {
                    // Taken in the capture phase, whether or not the pointer is over the div.
                    // Press here, release elsewhere: the store is emptied, the bubble phase
                    // returns before the click, and the next release overwrites `releasing`.
                    // Otherwise the old press would make a click of a later release.
                    DivState& s = cx.state_store().get<DivState>(keys.node);
                    in.releasing = s.pressed;
                    s.pressed.reset();
                    if (!hovered) {
                        for (auto& h : in.up_out) h(*up, w, a);
                    } else {
                        for (auto& h : in.capture_up) {
                            if (!go_on()) return;
                            h(*up, w, a);
                        }
                    }
                    return;
                }
                if (!hovered) return;
                for (auto& [button, h] : in.mouse_up) {
                    if (!go_on()) return;
                    if (button == up->button) h(*up, w, a);
                }
                // Comes after the mouse-up handlers: if one of them stopped the event, no click
                // handler is called.
                if (in.releasing && up->button == MouseButton::Left) {
                    const ClickEvent click{*in.releasing, *up};
                    in.releasing.reset();
                    for (auto& h : in.click) {
                        if (!go_on()) return;
                        h(click, w, a);
                    }
                }
            } else if (const auto* move = std::get_if<MouseMoveEvent>(&event)) {
                if (phase != DispatchPhase::Bubble || !hovered) return;
                // The move starts once the pressed pointer moves: a double click stays a click.
                if (in.drag_area && move->pressed_button == MouseButton::Left &&
                    !covered_by_occluder(cx, hitbox_)) {
                    w.start_move();
                }
                for (auto& h : in.mouse_move) {
                    if (!go_on()) return;
                    h(*move, w, a);
                }
            } else if (const auto* drop = std::get_if<FileDropEvent>(&event)) {
                if (phase != DispatchPhase::Bubble || !hovered || in.drop.empty()) return;
                // All the div's drop handlers run; then the event ends here, so an enclosing div
                // doesn't take the same files.
                for (auto& h : in.drop) h(*drop, w, a);
                cx.propagating = false;
            } else if (const auto* wheel = std::get_if<ScrollWheelEvent>(&event)) {
                if (phase != DispatchPhase::Bubble || !hovered) return;
                for (auto& h : in.scroll) {
                    if (!go_on()) return;
                    h(*wheel, w, a);
                }
            }
        });
}

}  // namespace ui
