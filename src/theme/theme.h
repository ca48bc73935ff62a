#pragma once

#include "ui/appearance.h"
#include "ui/color.h"

// The client's whole colour vocabulary: warm greys, one hued accent and three translucent
// washes of the text colour.
struct Theme {
    ui::Hsla background;      // window and pane background; label of filled buttons
    ui::Hsla text;            // primary text; fill of filled buttons
    ui::Hsla text_soft;       // a second text tone
    ui::Hsla muted;           // captions, quiet buttons, outlines
    ui::Hsla faint;           // faintest text; placeholders
    ui::Hsla border;          // lines and borders
    ui::Hsla surface_strong;  // between the background and the border
    ui::Hsla surface;         // close to the background
    ui::Hsla hover;           // the text colour at low opacity
    ui::Hsla pressed;         // the text colour at a higher opacity than hover
    ui::Hsla accent;          // the one hued colour, for text that needs attention
    ui::Hsla selection;       // text-selection highlight

    static Theme dark();
    static Theme light();

    bool operator==(const Theme&) const = default;
};

namespace theme {

// "VELMORA_THEME" set to exactly "dark" or "light" wins; otherwise the system appearance
// decides. The variable is read on every call.
Theme pick(ui::Appearance appearance);

}  // namespace theme
