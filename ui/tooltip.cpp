/*
 * Shows a small overlay once the pointer has been over an element for kTooltipDelay. note_hover
 * starts or clears the wait in state stored per element and asks for a frame at the deadline;
 * build, called during a later layout, reads that state and returns nothing until the deadline has
 * passed.
 */
#include "ui/tooltip.h"

#include "ui/overlay.h"

namespace ui {

namespace {

struct TooltipState {
    std::optional<ElementContext::Clock::time_point> hover_since;
    std::optional<Point> shown_at;  // where the pointer was when it showed
};

uint64_t state_key(uint64_t element_key) { return combine_keys(element_key, 0x7001); }

}  // namespace

AnyElement Tooltip::build(ElementContext& cx, uint64_t element_key, const TooltipBuilder& build) {
    TooltipState& s = cx.state_store().get<TooltipState>(state_key(element_key));
    if (!s.hover_since || cx.now() < *s.hover_since + kTooltipDelay) return {};
    // The position is taken once, so the overlay stays put while the pointer moves on over the
    // element.
    if (!s.shown_at) {
        const auto mouse = cx.mouse_position();
        if (!mouse) return {};
        s.shown_at = *mouse;
    }
    AnyElement content = build ? build() : AnyElement();
    if (!content) return {};
    return deferred(anchored()
                        .position(*s.shown_at)
                        .offset(kTooltipOffset)
                        .snap_to_window(kTooltipInset)
                        .child(std::move(content)))
        .priority(1);
}

void Tooltip::note_hover(ElementContext& cx, uint64_t element_key, bool hovered) {
    TooltipState& s = cx.state_store().get<TooltipState>(state_key(element_key));
    if (!hovered) {
        s = {};
        return;
    }
    if (!s.hover_since) s.hover_since = cx.now();
    // A resting pointer sends no events, so the frame that shows the tooltip has to be requested.
    if (!s.shown_at) cx.request_frame_at(*s.hover_since + kTooltipDelay);
}

void Tooltip::left(ElementStateStore& store, uint64_t element_key) {
    if (TooltipState* s = store.find<TooltipState>(state_key(element_key))) *s = {};
}

}  // namespace ui
