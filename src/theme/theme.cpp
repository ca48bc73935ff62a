/*
 * Holds the two palettes and chooses between them. Colours are written as hex and converted by rgb
 * each time a palette is built; pick lets the environment override the system's appearance and
 * falls back to light.
 */
#include "theme/theme.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A colour written as 0xRRGGBB with an alpha byte, in hue/saturation/lightness form.
ui::Hsla rgb(uint32_t hex, uint8_t alpha = 0xff) {
    const float r = ((hex >> 16) & 0xff) / 255.0f;
    const float g = ((hex >> 8) & 0xff) / 255.0f;
    const float b = (hex & 0xff) / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float l = (max + min) / 2;
    float h = 0, s = 0;
    // For a grey all three channels are equal: hue and saturation stay 0, and the divisions by d
    // are avoided.
    if (max != min) {
        const float d = max - min;
        s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
        // The largest channel selects the sector of the hue circle. For 0x8f2d1f red leads, so h
        // is (45 - 31) / 112 = 0.125, and a sixth of that is about 0.021 of a turn. Adding 6 when
        // green is below blue keeps the hue from going negative.
        if (max == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    return ui::hsla(h, s, l, alpha / 255.0f);
}

}  // namespace

// The washes repeat the text's hex with a low alpha, 0x0d being about 5%, so a new text colour
// must be entered there too.
Theme Theme::dark() {
    return {
        .background = rgb(0x131210),
        .text = rgb(0xece8e1),
        .text_soft = rgb(0xece8e1),
        .muted = rgb(0xaba59b),
        .faint = rgb(0x706b64),
        .border = rgb(0x3a3631),
        .surface_strong = rgb(0x2a2724),
        .surface = rgb(0x1d1b18),
        .hover = rgb(0xece8e1, 0x0d),
        .pressed = rgb(0xece8e1, 0x17),
        .accent = rgb(0xd98b7a),
        .selection = rgb(0xece8e1, 0x33),
    };
}

Theme Theme::light() {
    return {
        .background = rgb(0xfaf9f6),
        .text = rgb(0x1c1a17),
        .text_soft = rgb(0x2f2c28),
        .muted = rgb(0x59544d),
        .faint = rgb(0x7a746b),
        .border = rgb(0xd6d0c5),
        .surface_strong = rgb(0xe9e5de),
        .surface = rgb(0xf1eee8),
        .hover = rgb(0x1c1a17, 0x0a),
        .pressed = rgb(0x1c1a17, 0x12),
        .accent = rgb(0x8f2d1f),
        .selection = rgb(0x1c1a17, 0x26),
    };
}

namespace theme {

Theme pick(ui::Appearance appearance) {
    const char* chosen = std::getenv("VELMORA_THEME");
    // An unset variable gives null, which a string_view can't be built from.
    const std::string_view forced = chosen ? chosen : "";
    if (forced == "dark") return Theme::dark();
    if (forced == "light") return Theme::light();
    switch (appearance) {
        case ui::Appearance::Dark:
        case ui::Appearance::VibrantDark:
            return Theme::dark();
        case ui::Appearance::Light:
        case ui::Appearance::VibrantLight:
            break;
    }
    return Theme::light();
}

}  // namespace theme
