#include "ui/svg.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <string>

#include "ui/assets.h"
#include "ui/svg_document.h"

namespace ui {

std::shared_ptr<const SvgDocument> SvgDocument::Impl::make(QByteArray source) {
    auto renderer = std::make_unique<QSvgRenderer>(source);
    if (!renderer->isValid()) return nullptr;
    std::shared_ptr<SvgDocument> doc(new SvgDocument());
    doc->impl_ = std::make_unique<Impl>();
    doc->impl_->source = std::move(source);
    doc->impl_->renderer = std::move(renderer);
    return doc;
}

std::shared_ptr<const SvgDocument> SvgDocument::parse(std::span<const unsigned char> bytes) {
    return Impl::make(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
}

std::shared_ptr<const SvgDocument> SvgDocument::asset(std::string_view name) {
    // Parsed once per name; a name the source lacks is asked again (it may be registered later).
    static std::map<std::string, std::shared_ptr<const SvgDocument>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const auto bytes = load_asset(name);
    if (!bytes) return nullptr;
    // Borrowed: an asset's bytes outlive the program's frames.
    auto doc = Impl::make(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<qsizetype>(bytes->size())));
    cache.emplace(std::string(name), doc);
    return doc;
}

SvgDocument::~SvgDocument() = default;

const QImage& SvgDocument::Impl::raster(int width, int height, Rgba tint) const {
    for (const Cached& c : cache) {
        if (c.width == width && c.height == height && c.tint == tint) return c.image;
    }
    std::unique_ptr<QSvgRenderer> parsed = std::move(renderer);
    if (!parsed) parsed = std::make_unique<QSvgRenderer>(source);
    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        parsed->render(&p, QRectF(0, 0, width, height));
        // The drawing's coverage in the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(drawn.rect(), QColor(tint.r, tint.g, tint.b, tint.a));
    }
    // An image once painted on keeps its paint engine (tens of KB of path and stroke buffers)
    // as long as it lives; the kept raster is a copy of the pixels without one.
    QImage image = drawn.copy();
    if (cache.size() >= kKept) cache.erase(cache.begin());
    cache.push_back({width, height, tint, std::move(image)});
    return cache.back().image;
}

LayoutId Svg::request_layout(ElementContext& cx) { return cx.request_layout(style_, {}); }

void Svg::prepaint(Bounds, ElementContext&) {}

void Svg::paint(Bounds bounds, ElementContext& cx) {
    if (style_.invisible) return;
    auto doc = SvgDocument::asset(name_);
    if (!doc) return;
    const Hsla color = style_.text.color.value_or(cx.text_style().color);
    const bool faded = style_.opacity != 1;
    if (faded) cx.push_opacity(style_.opacity);
    cx.paint_svg({bounds, std::move(doc), color, rotation_});
    if (faded) cx.pop_opacity();
}

}  // namespace ui
