/*
 * Builds images from encoded bytes or from raw pixels and brings both to one form, a premultiplied
 * ARGB QImage. Raw pixels are converted at once; bytes are kept and decoded when the size or the
 * pixels are first asked for, and the outcome stays in decoded_. The element only passes its
 * image, box, fit and radii on to the context when it paints.
 */
#include "ui/image.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "ui/image_decoded.h"

namespace ui {

namespace {

// Counts from 1, so no image made here has the 0 that id_ starts with; the atomic keeps ids
// distinct across threads.
uint64_t next_image_id() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

}  // namespace

std::shared_ptr<const Image> Image::from_bytes(ImageFormat format, std::vector<uint8_t> bytes) {
    std::shared_ptr<Image> image(new Image());
    image->format_ = format;
    image->bytes_ = std::move(bytes);
    image->id_ = next_image_id();
    return image;
}

std::shared_ptr<const Image> Image::from_pixels(int width, int height, std::vector<Rgba> pixels) {
    std::shared_ptr<Image> image(new Image());
    image->id_ = next_image_id();
    image->decoded_ = std::make_unique<Decoded>();
    // Negative sides count as 0. When the pixel count doesn't fit the size, the image stays null
    // and its width is 0; decoded_ is already set, so decoded() won't try the empty bytes.
    const size_t count = static_cast<size_t>(std::max(0, width)) * std::max(0, height);
    if (pixels.size() == count && count > 0) {
        QImage q(width, height, QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y) {
            std::memcpy(q.scanLine(y), pixels.data() + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width) * 4);
        }
        image->decoded_->image = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

Image::~Image() = default;

const Image::Decoded& Image::decoded() const {
    if (!decoded_) {
        // Stored before decoding, so bytes that fail leave a null QImage and are not tried again.
        decoded_ = std::make_unique<Decoded>();
        const auto result = platform::decode_image(bytes_);
        if (result.image) {
            const platform::DecodedImage& d = *result.image;
            QImage q(d.width, d.height, QImage::Format_RGBA8888);
            for (int y = 0; y < d.height; ++y) {
                std::memcpy(q.scanLine(y), d.rgba.data() + static_cast<size_t>(y) * d.width * 4,
                            static_cast<size_t>(d.width) * 4);
            }
            decoded_->image = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return *decoded_;
}

int Image::width() const { return decoded().image.width(); }
int Image::height() const { return decoded().image.height(); }

Bounds fit_image(Size image, Bounds box, ObjectFit fit) {
    if (fit == ObjectFit::Fill || image.width <= 0 || image.height <= 0) return box;
    const float sx = box.size.width / image.width, sy = box.size.height / image.height;
    // A 200 × 100 image in a 100 × 100 box has sx = 0.5 and sy = 1. Contain takes 0.5 and draws
    // 100 × 50, 25 down; Cover takes 1 and draws 200 × 100, starting 50 left of the box.
    const float scale = fit == ObjectFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
    const Size size{image.width * scale, image.height * scale};
    return {{box.origin.x + (box.size.width - size.width) / 2,
             box.origin.y + (box.size.height - size.height) / 2},
            size};
}

LayoutId Img::request_layout(ElementContext& cx) { return cx.request_layout(style_, {}); }

void Img::prepaint(Bounds, ElementContext&) {}

void Img::paint(Bounds bounds, ElementContext& cx) {
    if (!image_ || style_.invisible) return;
    const bool faded = style_.opacity != 1;
    if (faded) cx.push_opacity(style_.opacity);
    cx.paint_image({bounds, image_, fit_, style_.corner_radii});
    if (faded) cx.pop_opacity();
}

}  // namespace ui
