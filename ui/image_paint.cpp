/*
 * Draws a scene's images and icons with a QPainter. Each painter function returns early when there
 * is nothing to draw, and changes opacity, clip or transform only between save and restore, so the
 * caller's painter state survives. Images are scaled from their decoded pixels into the rectangle
 * fit_image gives, while icons are first rasterised at device resolution and then drawn in logical
 * units.
 */
#include "ui/image_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/image.h"
#include "ui/image_decoded.h"
#include "ui/svg_document.h"

namespace ui {

namespace {

QRectF to_rect(const Bounds& b) {
    return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

bool rounded(const Corners& c) {
    return c.top_left > 0 || c.top_right > 0 || c.bottom_right > 0 || c.bottom_left > 0;
}

QPainterPath rounded_rect(const Bounds& b, Corners c) {
    // Radii are cut to half the shorter side so that neighbouring arcs can't overlap: in a 100 ×
    // 20 box a radius of 30 becomes 10.
    const float limit = std::max(0.0f, std::min(b.size.width, b.size.height) / 2);
    const auto fit = [&](float r) { return std::clamp(r, 0.0f, limit); };
    const float tl = fit(c.top_left), tr = fit(c.top_right), br = fit(c.bottom_right),
                bl = fit(c.bottom_left);
    const float l = b.left(), t = b.top(), r = b.right(), bt = b.bottom();
    QPainterPath path;
    path.moveTo(l + tl, t);
    path.lineTo(r - tr, t);
    // arcTo takes the square around the whole circle, hence 2 * tr. Angles count counter-clockwise
    // from three o'clock, so 90 starts at the top and -90 sweeps clockwise, the way the outline
    // runs.
    if (tr > 0) path.arcTo(r - 2 * tr, t, 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r, bt - br);
    if (br > 0) path.arcTo(r - 2 * br, bt - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(l + bl, bt);
    if (bl > 0) path.arcTo(l, bt - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(l, t + tl);
    if (tl > 0) path.arcTo(l, t, 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

float device_ratio(QPainter& p) {
    return p.device() ? static_cast<float>(p.device()->devicePixelRatioF()) : 1.0f;
}

}  // namespace

void paint_image_primitive(QPainter& p, const ImagePrimitive& prim, float opacity) {
    // May decode here, if nothing has asked for the size or pixels before.
    const QImage& image = prim.image->decoded().image;
    if (image.isNull()) return;
    const Bounds target =
        fit_image({static_cast<float>(image.width()), static_cast<float>(image.height())},
                  prim.bounds, prim.fit);
    p.save();
    p.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // What overflows the box (cover) is cut, and so are the rounded corners.
    if (rounded(prim.corner_radii)) {
        // Intersecting keeps a clip the caller has already set; replacing it would let the image
        // draw outside.
        p.setClipPath(rounded_rect(prim.bounds, prim.corner_radii), Qt::IntersectClip);
    } else {
        p.setClipRect(to_rect(prim.bounds), Qt::IntersectClip);
    }
    p.drawImage(to_rect(target), image);
    p.restore();
}

void paint_svg_primitive(QPainter& p, const SvgPrimitive& prim, float opacity) {
    const float ratio = device_ratio(p);
    // Bounds are logical pixels, the raster is in device pixels: a 16 wide icon at ratio 1.5 is
    // rasterised 24 wide, which keeps it sharp.
    const int w = static_cast<int>(std::lround(prim.bounds.size.width * ratio));
    const int h = static_cast<int>(std::lround(prim.bounds.size.height * ratio));
    if (w <= 0 || h <= 0) return;
    const QImage& raster = prim.svg->impl().raster(w, h, to_rgba(prim.color));
    p.save();
    p.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const Point c = prim.bounds.center();
    // With the origin moved to the centre, the rotation turns the icon in place; the rectangle
    // below is therefore laid out around 0, 0. Qt wants degrees, so a rotation of π/2 becomes 90.
    p.translate(c.x, c.y);
    if (prim.rotation != 0) p.rotate(prim.rotation * 180.0 / std::numbers::pi);
    p.drawImage(QRectF(-prim.bounds.size.width / 2, -prim.bounds.size.height / 2,
                       prim.bounds.size.width, prim.bounds.size.height),
                raster);
    p.restore();
}

}  // namespace ui
