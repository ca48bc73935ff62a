/*
 * Renders frames into an in-memory image through QPainter and hands the result out as RGBA pixels
 * or a PNG file. The image is allocated once, in device pixels, and refilled by each draw, so
 * reads give the last frame drawn.
 */
#include "ui/offscreen.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>

namespace ui {

struct OffscreenSurface::Impl {
    QImage image;
};

OffscreenSurface::OffscreenSurface(Size size, float scale) : impl_(std::make_unique<Impl>()) {
    // Fractions are cut off, 100.5 at scale 1.5 giving 150, and an empty size still gets one pixel
    // to paint on.
    const int w = std::max(1, static_cast<int>(size.width * scale));
    const int h = std::max(1, static_cast<int>(size.height * scale));
    impl_->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // 96 dpi, as text is laid out for.
    impl_->image.setDotsPerMeterX(3780);
    impl_->image.setDotsPerMeterY(3780);
    impl_->image.setDevicePixelRatio(scale);
}

OffscreenSurface::~OffscreenSurface() = default;

void OffscreenSurface::draw(const Frame& frame, Hsla background) {
    const Rgba c = to_rgba(background);
    // Replaces the pixels rather than blending, so neither the last frame nor uninitialised memory
    // shows through.
    impl_->image.fill(QColor(c.r, c.g, c.b, c.a));
    QPainter painter(&impl_->image);
    frame.paint(painter);
}

Pixels OffscreenSurface::pixels() const {
    const QImage rgba = impl_->image.convertToFormat(QImage::Format_RGBA8888);
    Pixels out;
    out.width = rgba.width();
    out.height = rgba.height();
    out.data.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // The conversion has already undone the premultiplied alpha.
        std::memcpy(out.data.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width),
                    rgba.constScanLine(y), static_cast<size_t>(out.width) * 4);
    }
    return out;
}

bool OffscreenSurface::save_png(const std::string& path) const {
    return impl_->image.save(QString::fromStdString(path), "PNG");
}

}  // namespace ui
