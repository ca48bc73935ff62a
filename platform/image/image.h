#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The encodings images arrive in (pasted, dropped, picked, downloaded).
enum class ImageFormat : uint8_t { Png, Jpeg, Webp, Gif, Bmp, Tiff, Svg };

// "png", "jpeg", "webp", "gif", "bmp", "tiff", "svg".
const char* image_format_name(ImageFormat format);
// "image/png" and so on.
const char* image_mime_type(ImageFormat format);
std::optional<ImageFormat> image_format_from_mime(std::string_view mime);
// Recognises the encoding from the first bytes; none when it is none of the above.
std::optional<ImageFormat> sniff_image_format(std::span<const unsigned char> bytes);

// Pixels decoded from an encoded image, turned upright when the file says it was taken
// rotated or mirrored. Straight RGBA, row by row.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// What decoding may cost: images larger than this on either side, or whose pixels take more
// memory, are refused rather than decoded.
struct ImageLimits {
    int max_side = 16384;
    int max_megabytes = 256;
};

struct ImageDecodeResult {
    std::optional<DecodedImage> image;
    std::string error;  // why there is none
    explicit operator bool() const { return image.has_value(); }
};

ImageDecodeResult decode_image(std::span<const unsigned char> bytes,
                               const ImageLimits& limits = {});

// The image scaled down smoothly, keeping its proportions, so that neither side exceeds
// `max_side`; as it is when it already fits. Each side keeps at least one pixel.
DecodedImage shrink_to_fit(const DecodedImage& image, int max_side);

}  // namespace platform
