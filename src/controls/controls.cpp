/*
 * Builds the shared controls as plain element values and keeps no state between calls. Each
 * builder passes its design sizes through scaled() and takes its colours from its arguments, so an
 * element shows the zoom, theme and switch position of the moment it was built. Changing one of
 * these means building the element again.
 */
#include "controls/controls.h"

#include <chrono>
#include <numbers>
#include <utility>

#include "platform/text/case.h"
#include "ui/animation.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace controls {
namespace {

// The level is read at the call: at 1.25, scaled(32) gives 40 px.
ui::Length scaled(float design) { return ui::px(design * zoom::LEVEL); }

// Full rounding and hairline borders stay as they are at every zoom level.
constexpr float kRound = 9999;
constexpr float kBorder = 1;

}  // namespace

// Goes over `kind` twice: first for the resting look, then, on an enabled pill, for the hover
// change. `kind` is a plain number, so whatever is neither 0 nor 1 gets the Quiet colours, while
// only an exact 2 also gets the narrower 12 px padding.
ui::Div pill(uint8_t kind, ui::ElementId id, std::string label, bool disabled, const Theme& theme) {
    ui::Div button = ui::div()
                         .id(std::move(id))
                         .flex_row()
                         .items_center()
                         .h(scaled(32))
                         .p_x(scaled(kind == Quiet ? 12 : 16))
                         .text_size(scaled(14))
                         .child(std::move(label));
    switch (kind) {
        case Filled:
            button.rounded(kRound)
                .bg(theme.text)
                .text_color(theme.background)
                .font_weight(ui::kWeightMedium);
            break;
        case Outlined:
            button.rounded(kRound).border(kBorder).border_color(theme.muted).text_color(theme.text);
            break;
        default:
            button.text_color(theme.muted);
            break;
    }
    // A disabled pill leaves here with its resting look at 40 % opacity, before the pointer cursor
    // and the hover change are added.
    if (disabled) return std::move(button).opacity(0.4f);
    button.cursor_pointer();
    switch (kind) {
        case Filled:
            return std::move(button).hover([](ui::StyleRefinement s) { return s.opacity(0.86f); });
        case Outlined:
            // The colour is captured by value, so the closure does not depend on how long the
            // caller's theme lives.
            return std::move(button).hover(
                [c = theme.text](ui::StyleRefinement s) { return s.border_color(c); });
        default:
            return std::move(button).hover(
                [c = theme.text](ui::StyleRefinement s) { return s.text_color(c); });
    }
}

ui::Div label(std::string_view text, const Theme& theme) {
    return ui::div()
        .text_size(scaled(12))
        .font_weight(ui::kWeightMedium)
        .text_color(theme.muted)
        .child(platform::to_upper(text));
}

ui::Div display(std::string text, float size) {
    return ui::div().font_family("Comfortaa").text_size(scaled(size)).child(std::move(text));
}

// The sizes belong together: at zoom 1, with the border inside the track, 20 less 2 × 2 padding
// and 2 × 1 border leaves 14, the knob's height. Change one and the knob no longer fits.
ui::Div switch_(ui::ElementId id, bool on, const Theme& theme) {
    ui::Div knob = ui::div()
                       .flex_none()
                       .size(scaled(14))
                       .rounded(kRound)
                       .bg(on ? theme.background : theme.muted);
    ui::Div track = ui::div()
                        .id(std::move(id))
                        .flex_none()
                        .mt(scaled(4))
                        .w(scaled(36))
                        .h(scaled(20))
                        .p(scaled(2))
                        .rounded(kRound)
                        .border(kBorder)
                        .flex_row()
                        .cursor_pointer();
    // The knob moves by justification alone: to the end when on, to the start when off.
    if (on)
        track.border_color(theme.text).bg(theme.text).justify_end();
    else
        track.border_color(theme.muted).justify_start();
    return std::move(track).child(std::move(knob));
}

ui::AnyElement running_in(ui::Hsla colour) {
    using namespace std::chrono_literals;
    return ui::with_animation("running-in", "", ui::Animation{400ms}.repeating().at_most_fps(30),
                              ui::svg("spiral.svg").size(scaled(16)).flex_none().text_color(colour),
                              [](ui::Svg icon, float t) {
                                  // `t` is the share of the current turn: 0.25 rotates by a
                                  // quarter, π/2. A full turn looks like none, so the repeat shows
                                  // no jump.
                                  return std::move(icon).rotate(2 * std::numbers::pi_v<float> * t);
                              });
}

ui::Div titlebar(ui::Div element) { return std::move(element).window_drag_area(); }

}  // namespace controls
