#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "theme/theme.h"
#include "ui/div.h"

// The small building blocks every view draws with. Each call builds one element from its
// arguments, the theme and the zoom level; the caller adds children, listeners and placement.
// Lengths are design pixels times zoom::LEVEL, except 1 px borders and full rounding.
namespace controls {

enum PillKind : uint8_t { Filled = 0, Outlined = 1, Quiet = 2 };

// A rounded button holding its label. Callers attach the clicks (and none to a disabled one).
ui::Div pill(uint8_t kind, ui::ElementId id, std::string label, bool disabled, const Theme& theme);

// A caption: the text in capitals, small and muted.
ui::Div label(std::string_view text, const Theme& theme);

// Display text in "Comfortaa" at `size` design pixels; colour and weight come from around it.
ui::Div display(std::string text, float size);

// A toggle switch, on or off. Its caller flips the setting on click.
ui::Div switch_(ui::ElementId id, bool on, const Theme& theme);

// The spinner "spiral.svg", 16 px, in `colour`, turning once every 0.4 s for as long as it is
// shown; it asks for at most 30 frames a second.
ui::AnyElement running_in(ui::Hsla colour);

// Makes the element the window's title-bar area: dragging it moves the window, and a double
// click does what a double click on the system's title bar does.
ui::Div titlebar(ui::Div element);

}  // namespace controls
