#pragma once

#include <cstdint>

namespace ui {

// A colour in hue/saturation/lightness/alpha, each in 0..1, as views and themes write them.
struct Hsla {
    float h = 0, s = 0, l = 0, a = 1;
    bool operator==(const Hsla&) const = default;
};

// The same colour as 8-bit straight (not premultiplied) red, green, blue and alpha.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

Hsla hsla(float h, float s, float l, float a = 1.0f);
Rgba to_rgba(Hsla color);

}  // namespace ui
