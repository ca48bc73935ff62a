#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/color.h"

namespace ui {

// Pixels in rows from the top, straight (not premultiplied) alpha.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Whether the bytes are an SVG document the renderer accepts.
bool svg_is_valid(std::span<const unsigned char> svg);

// Draws an SVG document scaled into width x height on a transparent ground, every painted
// pixel in the tint colour (the way icons take the colour of the text around them).
std::optional<Raster> rasterize_svg(std::span<const unsigned char> svg, int width, int height,
                                    Rgba tint);

// A canvas of one colour.
Raster blank_raster(int width, int height, Rgba ground);

// Draws src over dst with its top-left corner at (x, y), blending by src's alpha.
void blit(Raster& dst, const Raster& src, int x, int y);

// Writes the raster as a PNG file; false when it can't be written.
bool save_png(const Raster& raster, const std::string& path);

}  // namespace ui
