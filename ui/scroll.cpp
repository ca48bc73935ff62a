/*
 * Keeps the scroll position of containers in a shared ScrollState that the view's handle, the
 * wheel listener and layout all change. Handle calls set an offset at once or leave a request in
 * reveal or to_end, and wheel events move the offset within the last measured maximum.
 * settle_scroll then runs after layout, measures the new maximum, carries out the requests,
 * clamps, and records where the children stand. Its order matters, since each step uses the offset
 * left by the one before.
 */
#include "ui/scroll.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ui/element_context.h"

namespace ui {

void ScrollState::clamp() {
    // The inner max keeps the lower bound at or below 0, as std::clamp requires. With max_offset.x
    // 300, -350 becomes -300 and 20 becomes 0.
    offset.x = std::clamp(offset.x, -std::max(0.0f, max_offset.x), 0.0f);
    offset.y = std::clamp(offset.y, -std::max(0.0f, max_offset.y), 0.0f);
}

ScrollHandle::ScrollHandle() : state_(std::make_shared<ScrollState>()) {}

std::optional<Bounds> ScrollHandle::bounds_for_child(size_t index) const {
    const ScrollState& s = *state_;
    // The first test keeps the unsigned subtraction from wrapping. With first_child 40 and 10
    // bounds, index 45 reads entry 5, while 39 and 50 give nullopt.
    if (index < s.first_child || index - s.first_child >= s.child_bounds.size()) {
        return std::nullopt;
    }
    return s.child_bounds[index - s.first_child];
}

void ScrollHandle::set_offset(Point offset) {
    state_->offset = offset;
    state_->to_end = false;
    // Before the first layout there is no measured maximum, so the offset is kept as asked until
    // settle_scroll clamps it.
    if (state_->laid_out) state_->clamp();
}

void ScrollHandle::scroll_by(Point delta) { set_offset(state_->offset + delta); }

void ScrollHandle::scroll_to_top() {
    set_offset({state_->offset.x, 0});
    // set_offset leaves a pending reveal alone, and settle_scroll would otherwise still move to
    // that child.
    state_->reveal.reset();
}

void ScrollHandle::scroll_to_bottom() {
    set_offset({state_->offset.x, -state_->max_offset.y});
    // Must follow set_offset, which clears the flag. The offset above uses the last maximum; the
    // flag makes settle_scroll use the new one if the content has grown.
    state_->to_end = true;
    state_->reveal.reset();
}

void ScrollHandle::scroll_to_child(size_t index) {
    state_->reveal = index;
    state_->to_end = false;
}

Point wheel_pixels(const ScrollWheelEvent& event, bool x, bool y, float line_height) {
    const float unit = event.precise ? 1.0f : line_height;
    return {x ? event.delta.x * unit : 0.0f, y ? event.delta.y * unit : 0.0f};
}

void listen_for_wheel(ElementContext& cx, HitboxId hitbox, std::shared_ptr<ScrollState> state,
                      bool x, bool y) {
    const float line_height = cx.line_height();
    // The listener holds cx by reference, so cx must outlive it, but it shares ownership of state.
    cx.on_mouse_event([&cx, hitbox, state = std::move(state), x, y, line_height](
                          const AnyMouseEvent& event, DispatchPhase phase, Window&, App&) {
        const auto* wheel = std::get_if<ScrollWheelEvent>(&event);
        if (!wheel || phase != DispatchPhase::Bubble || !cx.propagating) return;
        if (!cx.is_hovered(hitbox)) return;
        const Point delta = wheel_pixels(*wheel, x, y, line_height);
        const Point before = state->offset;
        state->offset = state->offset + delta;
        // Clamping before the comparison is what detects an edge: at -300 with a maximum of 300, a
        // delta of -40 ends at -300 again, and the event goes on to outer containers.
        state->clamp();
        state->to_end = false;
        if (state->offset == before) return;
        state->reveal.reset();
        cx.redraw_requested = true;
        cx.propagating = false;
    });
}

void settle_scroll(ScrollState& s, LayoutId container, std::span<AnyElement> children,
                   const Style& style, Bounds bounds, bool tracked, ElementContext& cx) {
    const bool x = style.overflow_x == Overflow::Scroll, y = style.overflow_y == Overflow::Scroll;
    const Bounds raw = cx.layout.bounds(container);
    const Point far = cx.layout.content_extent(container);
    const float end_x = far.x - raw.left() + cx.resolve(style.padding.right, raw.size.width) +
                        style.border_widths.right;
    const float end_y = far.y - raw.top() + cx.resolve(style.padding.bottom, raw.size.width) +
                        style.border_widths.bottom;
    // Content ending 380 below the container's top, with 10 of padding and a border of 1, gives
    // end_y 391; a height of 200 leaves a maximum of 191.
    const Point max{x ? std::max(0.0f, end_x - raw.size.width) : 0.0f,
                    y ? std::max(0.0f, end_y - raw.size.height) : 0.0f};
    const Point before = s.max_offset;
    s.max_offset = max;
    if (s.to_end) s.offset.y = -max.y;
    s.to_end = false;
    // An index past the last child moves nothing, and the request is still dropped below.
    if (s.reveal && *s.reveal < children.size()) {
        const Bounds c = cx.layout.bounds(children[*s.reveal].layout_id());
        if (x) {
            s.offset.x =
                reveal_offset(s.offset.x, c.left() - raw.left(), c.size.width, raw.size.width);
        }
        if (y) {
            s.offset.y =
                reveal_offset(s.offset.y, c.top() - raw.top(), c.size.height, raw.size.height);
        }
    }
    s.reveal.reset();
    if (!x) s.offset.x = 0;
    if (!y) s.offset.y = 0;
    // Content that shrank pulls the offset back: -250 with a new maximum of 120 becomes -120.
    s.clamp();
    s.bounds = bounds;
    s.laid_out = true;
    s.first_child = 0;
    s.child_bounds.clear();
    // The offset must be final here, because it goes into each stored child bound.
    const Point shift = cx.element_offset() + s.offset;
    for (auto& child : children) {
        Bounds b = cx.layout.bounds(child.layout_id());
        b.origin = b.origin + shift;
        s.child_bounds.push_back(b);
    }
    constexpr float kSlack = 0.5f;
    // Half a pixel of slack keeps rounding differences from asking for frames. The new maximum is
    // already stored, so an unchanged next layout compares equal and the redraws stop.
    if (tracked && (std::abs(before.x - max.x) > kSlack || std::abs(before.y - max.y) > kSlack)) {
        cx.redraw_requested = true;
    }
}

float reveal_offset(float offset, float child_start, float child_length, float viewport) {
    const float shown = -offset;  // how far the content has moved
    if (child_start < shown) return -child_start;
    // With a viewport of 100 at offset -50, a child at 180 of length 40 gives -120, its end at the
    // viewport's end. At length 150 the smaller value is 180, so its start is shown.
    if (child_start + child_length > shown + viewport) {
        // A child longer than the viewport shows its start.
        return -std::min(child_start, child_start + child_length - viewport);
    }
    return offset;
}

}  // namespace ui
