/*
 * Replays a scene's primitives in order onto a QPainter, so later ones cover earlier ones. For
 * each visible primitive the clip is set first, then the type held in the variant picks the
 * function that paints it. Square-cornered quads are moved to whole device pixels and filled
 * without anti-aliasing where the transform allows it; rounded shapes, and borders that can't be
 * moved so, are filled as anti-aliased paths. The functions share the painter's state:
 * anti-aliasing is on and opacity is 1 between quads, shadows and texts, so code that changes
 * either puts it back.
 */
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/image_paint.h"
#include "ui/scene.h"
#include "ui/shaped_line_impl.h"

namespace ui {

namespace {

// Opacity scales the alpha, rounded to the nearest step: 201 at 0.5 becomes 101. The clamp keeps
// an opacity outside 0 to 1 from giving an invalid colour.
QColor to_qcolor(Hsla c, float opacity = 1) {
    const Rgba r = to_rgba(c);
    return QColor(r.r, r.g, r.b,
                  static_cast<int>(std::lround(r.a * std::clamp(opacity, 0.0f, 1.0f))));
}

QRectF to_rect(const Bounds& b) {
    return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

// Radii no larger than half the box, so 9999 means "fully round".
Corners fit(Corners c, Size s) {
    // A 40 by 20 box gets a limit of 10. It must not go below zero, as clamp needs its upper bound
    // at or above its lower one.
    const float limit = std::max(0.0f, std::min(s.width, s.height) / 2);
    c.top_left = std::clamp(c.top_left, 0.0f, limit);
    c.top_right = std::clamp(c.top_right, 0.0f, limit);
    c.bottom_right = std::clamp(c.bottom_right, 0.0f, limit);
    c.bottom_left = std::clamp(c.bottom_left, 0.0f, limit);
    return c;
}

// Goes clockwise from the top edge. Qt measures angles counter-clockwise from three o'clock, hence
// the sweeps of -90, and each straight line ends where the next arc starts. A corner with no
// radius skips its arc and stays sharp.
QPainterPath rounded_path(const Bounds& b, Corners c) {
    c = fit(c, b.size);
    QPainterPath path;
    const float l = b.left(), t = b.top(), r = b.right(), bt = b.bottom();
    path.moveTo(l + c.top_left, t);
    path.lineTo(r - c.top_right, t);
    if (c.top_right > 0)
        path.arcTo(r - 2 * c.top_right, t, 2 * c.top_right, 2 * c.top_right, 90, -90);
    path.lineTo(r, bt - c.bottom_right);
    if (c.bottom_right > 0) {
        path.arcTo(r - 2 * c.bottom_right, bt - 2 * c.bottom_right, 2 * c.bottom_right,
                   2 * c.bottom_right, 0, -90);
    }
    path.lineTo(l + c.bottom_left, bt);
    if (c.bottom_left > 0) {
        path.arcTo(l, bt - 2 * c.bottom_left, 2 * c.bottom_left, 2 * c.bottom_left, 270, -90);
    }
    path.lineTo(l, t + c.top_left);
    if (c.top_left > 0) path.arcTo(l, t, 2 * c.top_left, 2 * c.top_left, 180, -90);
    path.closeSubpath();
    return path;
}

bool is_rect(Corners c) {
    return c.top_left <= 0 && c.top_right <= 0 && c.bottom_right <= 0 && c.bottom_left <= 0;
}

// From the painter's coordinates to device pixels, when that is a scale and a move (no rotation).
struct DevicePixels {
    bool on = false;
    qreal sx = 1, sy = 1, dx = 0, dy = 0;

    explicit DevicePixels(const QPainter& p) {
        const QTransform t = p.deviceTransform();
        // Mirrored axes are refused along with rotation and shear, since snapping relies on left
        // staying below right and top above bottom.
        if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return;
        on = true;
        sx = t.m11();
        sy = t.m22();
        dx = t.dx();
        dy = t.dy();
    }

    // The rectangle with its edges moved to the nearest device pixels, so it fills whole pixels
    // without anti-aliasing; none when a side would vanish.
    std::optional<QRectF> snap(const Bounds& b) const {
        if (!on) return std::nullopt;
        // Edges are rounded, not the size, so two boxes that share an edge still meet without a
        // gap or overlap. At scale 1.5 with no move, edges at 1 and 3 fall on 1.5 and 4.5 and go
        // to 2 and 5.
        const qreal l = std::round(b.left() * sx + dx), r = std::round(b.right() * sx + dx);
        const qreal t = std::round(b.top() * sy + dy), bt = std::round(b.bottom() * sy + dy);
        if (r <= l || bt <= t) return std::nullopt;
        // Back in the painter's coordinates, because the painter applies its transform again when
        // filling.
        return QRectF((l - dx) / sx, (t - dy) / sy, (r - l) / sx, (bt - t) / sy);
    }
    // A border width in whole device pixels; none below one.
    std::optional<qreal> width(float w, qreal scale) const {
        // Zero is a valid answer meaning no strip on that side, while none makes the caller give
        // up snapping the whole border. At scale 1.5 a width of 1 becomes two device pixels; at
        // scale 1 a width of 0.4 gives none.
        if (w <= 0) return 0.0;
        const qreal pixels = std::round(w * scale);
        if (pixels < 1) return std::nullopt;
        return pixels / scale;
    }
};

// Fills whole device pixels, so the painter takes its plain path rather than the anti-aliased one.
void fill_snapped(QPainter& p, const QRectF& rect, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect, color);
    p.setRenderHint(QPainter::Antialiasing, true);
}

// A rectangular border as four strips on device pixels; false when its widths don't allow.
bool paint_snapped_border(QPainter& p, const QuadPrimitive& q, const DevicePixels& device,
                          const QColor& color) {
    const std::optional<QRectF> outer = device.snap(q.bounds);
    const auto top = device.width(q.border_widths.top, device.sy);
    const auto bottom = device.width(q.border_widths.bottom, device.sy);
    const auto left = device.width(q.border_widths.left, device.sx);
    const auto right = device.width(q.border_widths.right, device.sx);
    // Decided before anything is drawn, so that after false the caller can paint the whole border
    // another way without covering parts twice.
    if (!outer || !top || !bottom || !left || !right) return false;
    const QRectF o = *outer;
    // The strips must not overlap, or a translucent colour would be darker at the corners: top and
    // bottom take the full width, the sides only what lies between. With a height of 10 and both
    // widths 6, the top gets 6, the bottom 4 and the sides nothing.
    const qreal middle = std::max(0.0, o.height() - *top - *bottom);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (*top > 0)
        p.fillRect(QRectF(o.left(), o.top(), o.width(), std::min(*top, o.height())), color);
    if (*bottom > 0 && o.height() > *top) {
        const qreal h = std::min(*bottom, o.height() - *top);
        p.fillRect(QRectF(o.left(), o.bottom() - h, o.width(), h), color);
    }
    if (middle > 0) {
        const qreal l = std::min(*left, o.width());
        if (l > 0) p.fillRect(QRectF(o.left(), o.top() + *top, l, middle), color);
        // The left strip has first claim on the width; the right one gets at most what is left.
        const qreal r = std::min(*right, o.width() - l);
        if (r > 0) p.fillRect(QRectF(o.right() - r, o.top() + *top, r, middle), color);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    return true;
}

void paint_quad(QPainter& p, const QuadPrimitive& q, float opacity, const DevicePixels& device) {
    const Edges& bw = q.border_widths;
    const bool border =
        (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && q.border_color.a > 0;
    const bool rect = is_rect(q.corner_radii);
    // The background fills the whole box, under the border too, so a translucent border shows it
    // through.
    if (q.background && q.background->a > 0) {
        const QColor fill = to_qcolor(*q.background, opacity);
        if (!rect) {
            p.fillPath(rounded_path(q.bounds, q.corner_radii), fill);
        } else if (const auto snapped = device.snap(q.bounds)) {
            fill_snapped(p, *snapped, fill);
        } else {
            p.fillRect(to_rect(q.bounds), fill);
        }
    }
    if (!border) return;
    const QColor color = to_qcolor(q.border_color, opacity);
    if (rect && paint_snapped_border(p, q, device, color)) return;
    // The border is the ring between the outer shape and the shape inset by each side's width.
    const Bounds inner{{q.bounds.left() + bw.left, q.bounds.top() + bw.top},
                       {std::max(0.0f, q.bounds.size.width - bw.left - bw.right),
                        std::max(0.0f, q.bounds.size.height - bw.top - bw.bottom)}};
    // Radii are limited before the border widths come off; otherwise a radius of 9999 would leave
    // the inner corners far too round.
    const Corners outer = fit(q.corner_radii, q.bounds.size);
    // An inner corner loses the wider of its two borders: radius 8 with widths 1 and 2 leaves 6. A
    // border wider than the radius leaves a square inner corner.
    const Corners in{std::max(0.0f, outer.top_left - std::max(bw.left, bw.top)),
                     std::max(0.0f, outer.top_right - std::max(bw.right, bw.top)),
                     std::max(0.0f, outer.bottom_right - std::max(bw.right, bw.bottom)),
                     std::max(0.0f, outer.bottom_left - std::max(bw.left, bw.bottom))};
    QPainterPath ring = rounded_path(q.bounds, outer);
    ring.addPath(rounded_path(inner, in));
    // With this rule the area inside both outlines counts as outside, which leaves only the ring
    // to fill.
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, color);
}

// A blurred shadow drawn as layers that fade outwards.
void paint_shadow(QPainter& p, const ShadowPrimitive& s, float opacity) {
    const BoxShadow& sh = s.shadow;
    Bounds b{
        {s.bounds.origin.x + sh.offset.x - sh.spread, s.bounds.origin.y + sh.offset.y - sh.spread},
        {s.bounds.size.width + 2 * sh.spread, s.bounds.size.height + 2 * sh.spread}};
    // A negative spread can shrink the box to nothing, and then there is no shadow.
    if (b.size.width <= 0 || b.size.height <= 0) return;
    // About one layer for two units of blur, up to 8. A blur of 10 gives five layers, grown by 5,
    // 4, 3, 2 and 1; a blur of 0 gives a single layer the size of the box.
    const int steps = std::clamp(static_cast<int>(std::ceil(sh.blur / 2)), 1, 8);
    // The layers overlap in the middle and add up there, so each takes an equal share of the
    // alpha. Blending keeps the sum a little below the full value: 0.5 over five layers comes to
    // about 0.41.
    const float alpha = sh.color.a * opacity / static_cast<float>(steps);
    for (int i = steps; i >= 1; --i) {
        const float grow = sh.blur * (static_cast<float>(i) / static_cast<float>(steps)) / 2;
        Bounds g{{b.origin.x - grow, b.origin.y - grow},
                 {b.size.width + 2 * grow, b.size.height + 2 * grow}};
        Corners c = s.corner_radii;
        // Radii grow with the layer so its outline stays parallel to the box's.
        c.top_left += grow;
        c.top_right += grow;
        c.bottom_right += grow;
        c.bottom_left += grow;
        Hsla color = sh.color;
        color.a = alpha;
        p.fillPath(rounded_path(g, sh.blur > 0 ? c : s.corner_radii), to_qcolor(color));
    }
}

void paint_text(QPainter& p, const TextPrimitive& t, float opacity) {
    if (!t.line) return;
    const ShapedLine::Impl& impl = t.line->impl();
    // Backgrounds under the glyphs, then the glyphs, then lines over them.
    size_t at = 0;
    // Runs carry lengths, not positions, so `at` adds them up. The end is cut to the text in case
    // the runs claim more than it holds.
    for (const TextRun& run : impl.runs) {
        const size_t end = std::min(at + run.length, impl.text.size());
        if (run.background && end > at) {
            for (const Bounds& r : t.line->range_bounds(at, end)) {
                p.fillRect(to_rect({r.origin + t.origin, r.size}),
                           to_qcolor(*run.background, opacity));
            }
        }
        at = end;
    }
    // Opacity goes through the painter here so that it covers both calls below, whatever colours
    // they use. The pen leaves it out, or it would count twice, and it returns to 1 before the
    // decorations, whose colours include it themselves.
    p.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    p.setPen(to_qcolor(t.color));
    paint_rows(impl, p, QPointF(t.origin.x, t.origin.y));
    paint_colour_clusters(impl, p, QPointF(t.origin.x, t.origin.y));
    p.setOpacity(1);
    at = 0;
    // Goes by index because run_fonts is read in step with the runs.
    for (size_t i = 0; i < impl.runs.size(); ++i) {
        const TextRun& run = impl.runs[i];
        const size_t end = std::min(at + run.length, impl.text.size());
        if ((run.underline || run.strikethrough) && end > at) {
            const QFontMetricsF m(impl.run_fonts[i]);
            const float ascent = static_cast<float>(m.ascent());
            for (const Bounds& r : t.line->range_bounds(at, end)) {
                // Every row sits at the same offset within its line height.
                const float row_base = t.origin.y + r.origin.y + impl.baseline;
                if (run.underline) {
                    const float th = std::max(0.5f, run.underline->thickness);
                    // Qt gives the underline position as a distance below the baseline.
                    const float y = row_base + static_cast<float>(m.underlinePos());
                    p.fillRect(QRectF(t.origin.x + r.origin.x, y, r.size.width, th),
                               to_qcolor(run.underline->color.value_or(run.color), opacity));
                }
                if (run.strikethrough) {
                    const float th = std::max(0.5f, run.strikethrough->thickness);
                    // Centred three tenths of the ascent above the baseline: with the baseline at
                    // 20, an ascent of 10 and a thickness of 1, the line starts at 16.5.
                    const float y = row_base - ascent * 0.3f - th / 2;
                    p.fillRect(QRectF(t.origin.x + r.origin.x, y, r.size.width, th),
                               to_qcolor(run.strikethrough->color.value_or(run.color), opacity));
                }
            }
        }
        at = end;
    }
}

}  // namespace

void paint_scene(const Scene& scene, QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Read once for the whole scene, so whatever paints a primitive must leave the painter's
    // transform as it found it, or later quads snap to the wrong pixels.
    const DevicePixels device(painter);
    for (const Primitive& prim : scene.primitives) {
        if (prim.opacity <= 0) continue;
        if (prim.clip) {
            if (prim.clip->size.width <= 0 || prim.clip->size.height <= 0) continue;
            // Replaces the previous primitive's clip instead of intersecting with it, and turns
            // clipping back on if the one before had none. A clip the caller had set is replaced
            // as well.
            painter.setClipRect(to_rect(*prim.clip));
        } else {
            painter.setClipping(false);
        }
        std::visit(
            [&](const auto& shape) {
                using T = std::decay_t<decltype(shape)>;
                if constexpr (std::is_same_v<T, QuadPrimitive>) {
                    paint_quad(painter, shape, prim.opacity, device);
                } else if constexpr (std::is_same_v<T, ShadowPrimitive>) {
                    paint_shadow(painter, shape, prim.opacity);
                } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                    paint_image_primitive(painter, shape, prim.opacity);
                } else if constexpr (std::is_same_v<T, SvgPrimitive>) {
                    paint_svg_primitive(painter, shape, prim.opacity);
                } else {
                    // Text is the one type left in the variant; a new type needs its own branch
                    // above.
                    paint_text(painter, shape, prim.opacity);
                }
            },
            prim.shape);
    }
    // Keeps the last primitive's clip from cutting what the caller paints next.
    painter.setClipping(false);
}

}  // namespace ui
