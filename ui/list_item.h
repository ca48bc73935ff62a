#pragma once

#include <cstddef>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/style.h"

namespace ui {

// What the virtual lists share: items are rendered and laid out on their own once the list's
// bounds are known (in its prepaint), then placed where the list puts them.

// Lays out `item` `width` wide and as tall as it wants, keyed as the `index`th child of the list
// whose keys are `list`, with the text style the list inherited. Returns its height.
inline float lay_out_item(AnyElement& item, size_t index, float width, ElementKeys list,
                          const TextStyle& inherited, ElementContext& cx) {
    const ElementKeys saved = cx.keys();
    cx.set_keys(list);
    cx.set_keys(cx.child_keys(index));
    cx.push_text_style(inherited);
    item.request_layout(cx);
    cx.pop_text_style();
    cx.set_keys(saved);
    cx.layout.compute_item(item.layout_id(), width);
    return cx.layout.bounds(item.layout_id()).size.height;
}

// Prepaints a laid-out item with its top-left corner at `origin` in window coordinates.
inline void place_item(AnyElement& item, Point origin, ElementContext& cx) {
    cx.push_element_offset(origin - cx.element_offset());
    item.prepaint(cx);
    cx.pop_element_offset();
}

// The box a list draws its items in: its bounds less its padding.
struct ItemArea {
    float left = 0, top = 0, bottom = 0, width = 0;
};

inline ItemArea item_area(const Style& style, Bounds bounds, const ElementContext& cx) {
    const float w = bounds.size.width;
    const float left = cx.resolve(style.padding.left, w) + style.border_widths.left;
    const float right = cx.resolve(style.padding.right, w) + style.border_widths.right;
    return {left, cx.resolve(style.padding.top, w) + style.border_widths.top,
            cx.resolve(style.padding.bottom, w) + style.border_widths.bottom,
            std::max(0.0f, w - left - right)};
}

}  // namespace ui
