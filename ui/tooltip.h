#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/geometry.h"

namespace ui {

// Builds the small view an element shows as its tooltip.
using TooltipBuilder = std::function<AnyElement()>;

// How long the pointer rests on an element before its tooltip shows, and where the tooltip
// goes: below and right of the pointer where it came to rest, kept inside the window.
inline constexpr std::chrono::milliseconds kTooltipDelay{500};
inline constexpr Point kTooltipOffset{0, 20};
inline constexpr float kTooltipInset = 8;

// The tooltip of one element across frames, kept under a key derived from the element's.
class Tooltip {
public:
    // request_layout: the overlay to draw this frame, if the delay has passed while hovered.
    static AnyElement build(ElementContext& cx, uint64_t element_key, const TooltipBuilder& build);
    // paint: the element is hovered or not; starts or ends the wait.
    static void note_hover(ElementContext& cx, uint64_t element_key, bool hovered);
    // Between frames: the pointer left the element.
    static void left(ElementStateStore& store, uint64_t element_key);
};

}  // namespace ui
