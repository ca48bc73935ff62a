#pragma once

#include <QImage>
#include <QSvgRenderer>
#include <memory>
#include <vector>

#include "ui/color.h"
#include "ui/svg.h"

namespace ui {

struct SvgDocument::Impl {
    std::unique_ptr<QSvgRenderer> renderer;
    struct Cached {
        int width, height;
        Rgba tint;
        QImage image;
    };
    static constexpr size_t kKept = 8;
    mutable std::vector<Cached> cache;
    // The icon at this pixel size, every drawn pixel in the tint.
    const QImage& raster(int width, int height, Rgba tint) const;
};

}  // namespace ui
