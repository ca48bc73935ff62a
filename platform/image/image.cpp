/*
 * Turns encoded image bytes into upright RGBA pixels through Qt's image readers, and scales such
 * pixels down. decode_image sniffs the signature, hands the matching format name to a reader,
 * checks the size before and after decoding, and answers with pixels or an error text. The name,
 * MIME and signature functions work over one enum, so a new format needs an entry in both
 * switches, in kAll and in the sniffing.
 */
#include "platform/image/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform {

const char* image_format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "png";
        case ImageFormat::Jpeg:
            return "jpeg";
        case ImageFormat::Webp:
            return "webp";
        case ImageFormat::Gif:
            return "gif";
        case ImageFormat::Bmp:
            return "bmp";
        case ImageFormat::Tiff:
            return "tiff";
        case ImageFormat::Svg:
            return "svg";
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about a
    // format left out above.
    return "png";
}

const char* image_mime_type(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "image/png";
        case ImageFormat::Jpeg:
            return "image/jpeg";
        case ImageFormat::Webp:
            return "image/webp";
        case ImageFormat::Gif:
            return "image/gif";
        case ImageFormat::Bmp:
            return "image/bmp";
        case ImageFormat::Tiff:
            return "image/tiff";
        case ImageFormat::Svg:
            return "image/svg+xml";
    }
    return "image/png";
}

// Searches image_mime_type's own answers, so both directions agree. The match is exact:
// "IMAGE/PNG" or a type with parameters gives none.
std::optional<ImageFormat> image_format_from_mime(std::string_view mime) {
    static constexpr ImageFormat kAll[] = {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Webp,
                                           ImageFormat::Gif, ImageFormat::Bmp,  ImageFormat::Tiff,
                                           ImageFormat::Svg};
    for (ImageFormat f : kAll) {
        if (mime == image_mime_type(f)) return f;
    }
    if (mime == "image/jpg") return ImageFormat::Jpeg;
    return std::nullopt;
}

std::optional<ImageFormat> sniff_image_format(std::span<const unsigned char> b) {
    // The size is tested first, so short or empty input is never read past its end: "WEBP" at 8
    // needs 12 bytes.
    const auto starts = [&](std::string_view magic, size_t at = 0) {
        return b.size() >= at + magic.size() &&
               std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts("\xff\xd8\xff")) return ImageFormat::Jpeg;
    // Other RIFF files, such as WAV, begin alike; bytes 4 to 7 hold a length, so the kind is read
    // at 8.
    if (starts("RIFF") && starts("WEBP", 8)) return ImageFormat::Webp;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
    if (starts("BM")) return ImageFormat::Bmp;
    // The length is given because a plain literal would end at its NUL, leaving "MM" alone to
    // match.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
        return ImageFormat::Tiff;
    }
    // SVG is text: look for its root element near the start.
    const std::string_view head(reinterpret_cast<const char*>(b.data()),
                                std::min<size_t>(b.size(), 1024));
    if (head.find("<svg") != std::string_view::npos) return ImageFormat::Svg;
    return std::nullopt;
}

ImageDecodeResult decode_image(std::span<const unsigned char> bytes, const ImageLimits& limits) {
    ImageDecodeResult out;
    // Wraps the caller's bytes without copying; they must stay alive while the reader is used.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Told the format, the reader loads that one decoder; left to guess, it loads every image
    // plugin there is to ask each whether it knows the bytes. Guessing is left for bytes whose
    // signature isn't known, or that turn out not to be what their signature says.
    const std::optional<ImageFormat> sniffed = sniff_image_format(bytes);
    const auto reader_for = [&](const char* format) {
        // Probing by an earlier reader may have moved the position, and the next one must see the
        // signature again.
        buffer.seek(0);
        auto reader = std::make_unique<QImageReader>(&buffer, QByteArray(format));
        reader->setAutoDetectImageFormat(*format == '\0');
        reader->setAutoTransform(true);
        reader->setAllocationLimit(limits.max_megabytes);
        return reader;
    };
    std::unique_ptr<QImageReader> chosen = reader_for(sniffed ? image_format_name(*sniffed) : "");
    if (sniffed && !chosen->canRead()) chosen = reader_for("");
    QImageReader& reader = *chosen;
    if (!reader.canRead()) {
        out.error = "not an image this program can read";
        return out;
    }
    // The header's size is checked first, so an oversized image is refused before its pixels are
    // decoded. A format that can't tell its size gives an invalid one and is caught after reading.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > limits.max_side || size.height() > limits.max_side)) {
        out.error = "image too large";
        return out;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        out.error = reader.errorString().toStdString();
        if (out.error.empty()) out.error = "image could not be decoded";
        return out;
    }
    if (image.width() > limits.max_side || image.height() > limits.max_side) {
        out.error = "image too large";
        return out;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    DecodedImage d;
    d.width = rgba.width();
    d.height = rgba.height();
    // Widened before multiplying: a caller's limit of 32768 would allow 32768 × 32768 × 4 =
    // 4,294,967,296 bytes, too many for an int.
    d.rgba.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 4);
    for (int y = 0; y < d.height; ++y) {
        std::memcpy(d.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(d.width) * 4,
                    rgba.constScanLine(y), static_cast<size_t>(d.width) * 4);
    }
    out.image = std::move(d);
    return out;
}

DecodedImage shrink_to_fit(const DecodedImage& image, int max_side) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, image.width)) *
                               static_cast<std::size_t>(std::max(0, image.height));
    // Negative sides count as 0. A buffer that doesn't match its sides is returned as it is, since
    // QImage would trust the sides and read past its end.
    if (max_side < 1 || image.rgba.size() != pixels * 4 || pixels == 0) return image;
    if (image.width <= max_side && image.height <= max_side) return image;
    const QImage source(image.rgba.data(), image.width, image.height, image.width * 4,
                        QImage::Format_RGBA8888);
    // Scaling straight colour would darken the edges of transparent parts.
    const double scale = static_cast<double>(max_side) / std::max(image.width, image.height);
    // 4000 × 3000 with max_side 1000 has scale 0.25 and becomes 1000 × 750. 5000 × 2 has scale
    // 0.2; its height rounds from 0.4 to 0 and is raised to 1.
    const int width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
    const QImage scaled =
        source.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGBA8888);
    DecodedImage out;
    out.width = scaled.width();
    out.height = scaled.height();
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // Copied by rows, so the result is tightly packed whatever QImage's line stride is.
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * out.width * 4,
                    scaled.constScanLine(y), static_cast<std::size_t>(out.width) * 4);
    }
    return out;
}

}  // namespace platform
