/*
 * Converts hue, saturation and lightness to bytes by sampling one piecewise hue curve three times,
 * a third of a turn apart.
 */
#include "ui/color.h"

#include <algorithm>
#include <cmath>

namespace ui {

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

namespace {

float hue_channel(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 1.0f / 2) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Rgba to_rgba(Hsla c) {
    // Hue wraps instead of clamping: 1.25 and -0.75 both become 0.25.
    const float h = c.h - std::floor(c.h);
    const float s = std::clamp(c.s, 0.0f, 1.0f);
    const float l = std::clamp(c.l, 0.0f, 1.0f);
    if (s == 0) return {to_byte(l), to_byte(l), to_byte(l), to_byte(c.a)};
    // Hue 0, saturation 1, lightness 0.5 give q = 1 and p = 0: red 255, green 0, blue 0.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    return {to_byte(hue_channel(p, q, h + 1.0f / 3)), to_byte(hue_channel(p, q, h)),
            to_byte(hue_channel(p, q, h - 1.0f / 3)), to_byte(c.a)};
}

}  // namespace ui
