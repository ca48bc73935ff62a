#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <span>

#include "ui/element.h"
#include "ui/events.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {

class ElementContext;
using HitboxId = uint32_t;

// Where a scroll container's content stands, shared by the container and the handle a view holds.
// The offset is the content's displacement: 0 at the start, down to -max_offset at the end.
struct ScrollState {
    Point offset;
    Point max_offset;                  // 0 or positive, per axis, from the last layout
    Bounds bounds;                     // the container at the last layout
    std::vector<Bounds> child_bounds;  // its children (or a uniform list's drawn items), scrolled
    size_t first_child = 0;        // index of child_bounds[0] (a uniform list's first drawn item)
    std::optional<size_t> reveal;  // a child to bring into view at the next layout
    bool to_end = false;           // scroll to the end at the next layout
    bool laid_out = false;

    // Keeps the offset inside [-max_offset, 0].
    void clamp();
};

// A view's hold on a scroll container (`div().overflow_y_scroll().track_scroll(handle)`) or a
// uniform list: it reads what the last layout found and asks for moves, which the next frame
// applies. Copies share one state.
class ScrollHandle {
public:
    ScrollHandle();

    Point offset() const { return state_->offset; }
    Point max_offset() const { return state_->max_offset; }
    Bounds bounds() const { return state_->bounds; }
    // A child's bounds at the last layout (a uniform list: a drawn item's), if it was laid out.
    std::optional<Bounds> bounds_for_child(size_t index) const;

    void set_offset(Point offset);
    void scroll_by(Point delta);
    void scroll_to_top();
    void scroll_to_bottom();
    // Moves as little as needed to show child `index` (a uniform list: item `index`) whole.
    void scroll_to_child(size_t index);

    const std::shared_ptr<ScrollState>& state() const { return state_; }
    bool operator==(const ScrollHandle& o) const { return state_ == o.state_; }

private:
    std::shared_ptr<ScrollState> state_;
};

// The wheel or trackpad delta in pixels on the axes that scroll: trackpads give pixels, wheels
// give lines of `line_height`. Each axis takes only its own delta.
Point wheel_pixels(const ScrollWheelEvent& event, bool x, bool y, float line_height);

// Listens for the wheel over `hitbox` and moves `state`; a move asks for a redraw and keeps outer
// containers from scrolling too, while a container already at its edge lets the wheel pass on.
void listen_for_wheel(ElementContext& cx, HitboxId hitbox, std::shared_ptr<ScrollState> state,
                      bool x, bool y);

// After layout, settles a scroll container whose children are `children`: its maximum offset from
// what lies inside, a pending move, the clamp, and where its children now stand. A tracked state
// whose maximum changed asks for one more frame, since a view may draw from it.
void settle_scroll(ScrollState& state, LayoutId container, std::span<AnyElement> children,
                   const Style& style, Bounds bounds, bool tracked, ElementContext& cx);

// The offset that shows `child` (relative to the content's start) whole in a viewport of
// `viewport` length, moving `offset` as little as possible along one axis.
float reveal_offset(float offset, float child_start, float child_length, float viewport);

}  // namespace ui
