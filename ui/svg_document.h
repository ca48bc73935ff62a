#pragma once

#include <QImage>
#include <QSvgRenderer>
#include <memory>
#include <vector>

#include "ui/color.h"
#include "ui/svg.h"

namespace ui {

struct SvgDocument::Impl {
    // The document's text. A parsed document holds several times that (its nodes, and each
    // path's outline once drawn), so each new raster parses the text again.
    QByteArray source;
    // The parse that found the text valid, kept for the first raster only.
    mutable std::unique_ptr<QSvgRenderer> renderer;
    struct Cached {
        int width, height;
        Rgba tint;
        QImage image;
    };
    static constexpr size_t kKept = 8;
    mutable std::vector<Cached> cache;
    // The icon at this pixel size, every drawn pixel in the tint.
    const QImage& raster(int width, int height, Rgba tint) const;
    // None when the text is not an SVG the renderer accepts.
    static std::shared_ptr<const SvgDocument> make(QByteArray source);
};

}  // namespace ui
