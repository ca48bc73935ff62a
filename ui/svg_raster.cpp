/*
 * Draws SVG bytes into straight-alpha rasters, lays rasters over each other and writes them as
 * PNG. Each call parses its SVG afresh and nothing is kept between calls. Painting happens in Qt's
 * premultiplied format, and from_image converts the result, so blit and save_png work on straight
 * alpha.
 */
#include "ui/svg_raster.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

namespace ui {
namespace {

// Wraps the caller's memory without copying, so the span must outlive the returned array.
QByteArray bytes_of(std::span<const unsigned char> svg) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(svg.data()),
                                   static_cast<qsizetype>(svg.size()));
}

Raster from_image(const QImage& source) {
    // Divides the colours by alpha again and fixes the byte order as R, G, B, A, which the loop
    // below relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    Raster out{image.width(), image.height(), {}};
    out.pixels.reserve(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = row + 4 * x;
            out.pixels.push_back(Rgba{p[0], p[1], p[2], p[3]});
        }
    }
    return out;
}

}  // namespace

bool svg_is_valid(std::span<const unsigned char> svg) {
    QSvgRenderer renderer(bytes_of(svg));
    return renderer.isValid();
}

std::optional<Raster> rasterize_svg(std::span<const unsigned char> svg, int width, int height,
                                    Rgba tint) {
    if (width <= 0 || height <= 0) return std::nullopt;
    QSvgRenderer renderer(bytes_of(svg));
    if (!renderer.isValid()) return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
        // Keep the drawing's coverage, take the colour from the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The tint's alpha scales the coverage: 128 on a half-covered pixel leaves about 64.
        painter.fillRect(image.rect(), QColor(tint.r, tint.g, tint.b, tint.a));
    }
    return from_image(image);
}

Raster blank_raster(int width, int height, Rgba ground) {
    Raster out{width, height, {}};
    out.pixels.assign(static_cast<size_t>(width) * height, ground);
    return out;
}

void blit(Raster& dst, const Raster& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y) {
        // Offsets may be negative: with y0 = -2, source rows 0 and 1 are skipped and row 2 lands
        // on row 0.
        const int dy = y0 + y;
        if (dy < 0 || dy >= dst.height) continue;
        for (int x = 0; x < src.width; ++x) {
            const int dx = x0 + x;
            if (dx < 0 || dx >= dst.width) continue;
            const Rgba s = src.at(x, y);
            Rgba& d = dst.pixels[static_cast<size_t>(dy) * dst.width + dx];
            const int a = s.a, na = 255 - s.a;
            // Source alpha 128 over an opaque pixel gives 128 + 255 * 127 / 255 = 255, so the
            // ground stays opaque.
            const int out_a = a + d.a * na / 255;
            // Both pixels are clear here, and mix would divide by zero.
            if (out_a == 0) {
                d = Rgba{0, 0, 0, 0};
                continue;
            }
            auto mix = [&](uint8_t sc, uint8_t dc) {
                return static_cast<uint8_t>((sc * a + dc * d.a * na / 255) / out_a);
            };
            d = Rgba{mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(out_a)};
        }
    }
}

bool save_png(const Raster& raster, const std::string& path) {
    QImage image(raster.width, raster.height, QImage::Format_RGBA8888);
    for (int y = 0; y < raster.height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < raster.width; ++x) {
            const Rgba p = raster.at(x, y);
            row[4 * x] = p.r;
            row[4 * x + 1] = p.g;
            row[4 * x + 2] = p.b;
            row[4 * x + 3] = p.a;
        }
    }
    // The format is named explicitly, so the path's extension doesn't matter.
    return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace ui
