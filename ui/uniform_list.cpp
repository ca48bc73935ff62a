/*
 * Draws a long list by measuring row 0 and assuming that height for the rest. request_layout
 * records the keys and text style that prepaint needs to lay rows out itself; prepaint settles the
 * scroll offset, then builds and places just the rows that meet the viewport, and paint draws
 * those. The scroll state is shared with a tracked handle when there is one, so a view can read
 * the metrics prepaint stores.
 */
#include "ui/uniform_list.h"

#include <algorithm>
#include <cmath>

#include "ui/list_item.h"

namespace ui {

namespace {

struct UniformListScroll {
    std::shared_ptr<ScrollState> state = std::make_shared<ScrollState>();
};

}  // namespace

UniformList::UniformList(ElementId id, size_t count, RenderItem render)
    : id_(std::move(id)), count_(count), render_(std::move(render)) {}
UniformList::UniformList(UniformList&&) noexcept = default;
UniformList::~UniformList() = default;

UniformList&& UniformList::track_scroll(const ScrollHandle& handle) {
    tracked_ = handle.state();
    return std::move(*this);
}

LayoutId UniformList::request_layout(ElementContext& cx) {
    keys_ = cx.keys_with_id(id_);
    inherited_ = cx.text_style();
    style_.text.apply_to(inherited_);
    layout_id_ = cx.request_layout(style_, {});
    return layout_id_;
}

void UniformList::prepaint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    cx.record_id(id_, bounds);
    state_ = tracked_ ? tracked_ : cx.element_state<UniformListScroll>().state;
    ScrollState& s = *state_;
    const ItemArea area = item_area(style_, bounds, cx);
    rows_.clear();
    probe_ = AnyElement();
    hitbox_ = cx.insert_hitbox(bounds, false);

    const auto render = [&](size_t i) {
        // A missing builder or an empty result becomes empty(), so the index still has an element
        // to lay out and place.
        AnyElement e = render_ ? render_(i) : AnyElement();
        return e ? std::move(e) : empty();
    };
    float row = 0;
    if (count_ > 0) {
        probe_ = render(0);
        row = lay_out_item(probe_, 0, area.width, keys_, inherited_, cx);
    }
    const float viewport = bounds.size.height;
    const float content = area.top + row * static_cast<float>(count_) + area.bottom;
    const Point before = s.max_offset;
    s.max_offset = {0, std::max(0.0f, content - viewport)};
    s.offset.x = 0;
    // Requests to scroll to the end or to a row wait until here because they need the row height.
    // Each is used once, a reveal overrides the end, and one past the last row is dropped.
    if (s.to_end) s.offset.y = -s.max_offset.y;
    s.to_end = false;
    if (s.reveal && *s.reveal < count_) {
        s.offset.y = reveal_offset(s.offset.y, area.top + row * static_cast<float>(*s.reveal), row,
                                   viewport);
    }
    s.reveal.reset();
    s.clamp();
    s.bounds = bounds;
    s.laid_out = true;
    s.child_bounds.clear();
    // The view that holds the handle was built before this range was known, so a change of more
    // than half a unit asks for a redraw.
    if (tracked_ && std::abs(before.y - s.max_offset.y) > 0.5f) cx.redraw_requested = true;

    size_t first = 0, end = 0;
    if (row > 0) {
        // With rows of 20, top padding 10, offset -50 and a viewport of 100, shown is 40, so first
        // = 2 and end = 140 / 20 = 7: rows 2 to 6 are built.
        const float shown = -s.offset.y - area.top;
        first = static_cast<size_t>(std::max(0.0f, std::floor(shown / row)));
        end = static_cast<size_t>(std::max(0.0f, std::ceil((shown + viewport) / row)));
        first = std::min(first, count_);
        end = std::min(end, count_);
    } else if (count_ > 0) {
        // Rows without height would all fit in view and cannot be divided by, so one stands for
        // them.
        end = 1;
    }
    s.first_child = first;
    cx.push_clip(bounds);
    cx.push_hitbox_parent(hitbox_);
    for (size_t i = first; i < end; ++i) {
        // Row 0 was already built and laid out for measuring, so it is reused.
        AnyElement e = i == 0 ? std::move(probe_) : render(i);
        if (i != 0) lay_out_item(e, i, area.width, keys_, inherited_, cx);
        const Point origin{bounds.left() + area.left,
                           bounds.top() + area.top + row * static_cast<float>(i) + s.offset.y};
        place_item(e, origin, cx);
        s.child_bounds.push_back({origin, {area.width, row}});
        rows_.push_back(std::move(e));
    }
    cx.pop_hitbox_parent();
    cx.pop_clip();
}

void UniformList::paint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    const bool text = !style_.text.empty();
    if (text) cx.push_text_style(style_.text);
    cx.paint_box(bounds, style_);
    listen_for_wheel(cx, hitbox_, state_, false, true);
    cx.push_clip(bounds);
    for (auto& r : rows_) r.paint(cx);
    cx.pop_clip();
    if (text) cx.pop_text_style();
}

}  // namespace ui
