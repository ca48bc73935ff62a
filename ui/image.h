#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/image.h"
#include "ui/color.h"
#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/styled.h"

namespace ui {

using ImageFormat = platform::ImageFormat;

// An image shared between whoever holds it (attachments, avatars, the clipboard): the encoded
// bytes as they came, with their format, and the pixels decoded from them on first use. An
// image made from pixels has no bytes.
class Image {
public:
    static std::shared_ptr<const Image> from_bytes(ImageFormat format, std::vector<uint8_t> bytes);
    static std::shared_ptr<const Image> from_pixels(int width, int height,
                                                    std::vector<Rgba> pixels);
    ~Image();

    std::optional<ImageFormat> format() const { return format_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint64_t id() const { return id_; }

    // Decoded size; 0 × 0 when the bytes don't decode.
    int width() const;
    int height() const;
    bool decodes() const { return width() > 0; }

    struct Decoded;
    const Decoded& decoded() const;  // for painting

private:
    Image() = default;
    std::optional<ImageFormat> format_;
    std::vector<uint8_t> bytes_;
    uint64_t id_ = 0;
    mutable std::unique_ptr<Decoded> decoded_;
};

using ImagePtr = std::shared_ptr<const Image>;

// How an image fills its element's box.
enum class ObjectFit : uint8_t {
    Fill,     // stretched to the box
    Contain,  // all of it, as large as fits, centred
    Cover,    // the whole box, cropping what overflows, centred
};

// The rectangle an image of `image` size is drawn into for a box, by fit (it may overflow the
// box for Cover; painting clips it).
Bounds fit_image(Size image, Bounds box, ObjectFit fit);

// An image element: sized by its style, the image fitted into it, clipped to its rounded corners.
class Img : public Element, public Styled<Img> {
public:
    explicit Img(ImagePtr image) : image_(std::move(image)) {}

    template <class F>
    void apply_style(F&& f) {
        f(style_);
    }
    Img&& object_fit(ObjectFit fit) {
        fit_ = fit;
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    ImagePtr image_;
    ObjectFit fit_ = ObjectFit::Contain;
    Style style_;
};

inline Img img(ImagePtr image) { return Img(std::move(image)); }

}  // namespace ui
