#include "ui/overlay.h"

#include <algorithm>

namespace ui {

LayoutId Deferred::request_layout(ElementContext& cx) {
    text_style_ = cx.text_style();
    child_.request_layout(cx);
    return child_.layout_id();
}

void Deferred::prepaint(Bounds, ElementContext& cx) {
    index_ = cx.defer_draw(&child_, priority_, text_style_);
}

void Deferred::paint(Bounds, ElementContext& cx) { cx.note_deferred_dispatch_parent(index_); }

namespace {

bool is_right(Corner c) { return c == Corner::TopRight || c == Corner::BottomRight; }
bool is_bottom(Corner c) { return c == Corner::BottomLeft || c == Corner::BottomRight; }

// One axis: the start of content of `length` whose start (or end) sits at `at`.
float start_of(float at, float length, bool from_end) { return from_end ? at - length : at; }

}  // namespace

Point place_anchored(Point anchor, Size size, Corner corner, Point offset, AnchorFit fit,
                     float inset, Size window) {
    const float lo_x = inset, hi_x = window.width - inset;
    const float lo_y = inset, hi_y = window.height - inset;
    if (fit == AnchorFit::Snap) {
        float x = start_of(anchor.x + offset.x, size.width, is_right(corner));
        float y = start_of(anchor.y + offset.y, size.height, is_bottom(corner));
        // Too big for the room: keep the start edge in view.
        x = std::max(lo_x, std::min(x, hi_x - size.width));
        y = std::max(lo_y, std::min(y, hi_y - size.height));
        return {x, y};
    }
    // Switching: an axis that overflows on the side it opens to opens to the other side (with
    // the offset mirrored) when that side has more room.
    const auto axis = [](float at, float off, float length, bool from_end, float lo, float hi) {
        const float start = start_of(at + off, length, from_end);
        const bool overflows = from_end ? start < lo : start + length > hi;
        if (!overflows) return start;
        const float flipped = start_of(at - off, length, !from_end);
        const float room_here = from_end ? at + off - lo : hi - (at + off);
        const float room_there = from_end ? hi - (at - off) : at - off - lo;
        return room_there > room_here ? flipped : start;
    };
    return {axis(anchor.x, offset.x, size.width, is_right(corner), lo_x, hi_x),
            axis(anchor.y, offset.y, size.height, is_bottom(corner), lo_y, hi_y)};
}

LayoutId Anchored::request_layout(ElementContext& cx) {
    std::vector<LayoutId> ids;
    ids.reserve(children_.size());
    const ElementKeys keys = cx.keys();
    for (size_t i = 0; i < children_.size(); ++i) {
        cx.set_keys(keys);
        cx.set_keys(cx.child_keys(i));
        children_[i].request_layout(cx);
        ids.push_back(children_[i].layout_id());
    }
    cx.set_keys(keys);
    // The content is laid out on its own, in a room the size of the window, and shrinks to fit.
    content_style_.position = Position::Absolute;
    content_ = cx.request_layout(content_style_, ids);
    room_style_.width = px(cx.viewport().width);
    room_style_.height = px(cx.viewport().height);
    room_ = cx.request_layout(room_style_, std::span<const LayoutId>(&content_, 1));
    // In the parent: a point that takes no room.
    place_style_.width = place_style_.height = px(0);
    place_style_.shrink = 0;
    place_ = cx.request_layout(place_style_, {});
    return place_;
}

void Anchored::prepaint(Bounds bounds, ElementContext& cx) {
    const Size window = cx.viewport();
    cx.layout.compute(room_, window);
    const Bounds content = cx.layout.bounds(content_);
    const Point anchor = position_.value_or(bounds.origin);
    const Point at = place_anchored(anchor, content.size, corner_, offset_, fit_, inset_, window);
    const Point here = cx.element_offset();
    cx.push_element_offset(at - content.origin - here);
    for (auto& child : children_) child.prepaint(cx);
    cx.pop_element_offset();
}

void Anchored::paint(Bounds, ElementContext& cx) {
    for (auto& child : children_) child.paint(cx);
}

}  // namespace ui
