#include "bluesky/pictures.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/http/agent.h"
#include "platform/image/image.h"
#include "ui/image.h"

namespace bluesky::pictures {

namespace {

constexpr std::size_t kMaxBody = 4 * 1024 * 1024;
constexpr int kMaxSide = 128;
// What a small picture may cost to decode before it is scaled down.
constexpr platform::ImageLimits kLimits{.max_side = 4096, .max_megabytes = 64};

// PNG, JPEG and WebP, told by their first bytes (never by the address or the headers).
bool picture_signature(std::string_view body) {
    return body.starts_with("\x89PNG\r\n\x1a\n") || body.starts_with("\xff\xd8\xff") ||
           (body.size() >= 12 && body.starts_with("RIFF") && body.substr(8, 4) == "WEBP");
}

}  // namespace

std::optional<Picture> account_picture(const std::string& url) {
    platform::http::Settings settings;
    settings.timeout = std::chrono::seconds(8);
    settings.max_idle_per_host = 6;
    const platform::http::Agent agent(settings);
    platform::http::Request request;
    request.url = url;
    request.follow_redirects = false;
    request.max_body = kMaxBody;
    const platform::http::Reply reply = agent.perform(request);
    const auto* answer = std::get_if<platform::http::Response>(&reply);
    if (!answer || answer->status != 200 || !picture_signature(answer->body)) return std::nullopt;
    const auto bytes = std::as_bytes(std::span(answer->body));
    const platform::ImageDecodeResult decoded = platform::decode_image(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, kLimits);
    if (!decoded) return std::nullopt;
    const platform::DecodedImage fitted = platform::shrink_to_fit(*decoded.image, kMaxSide);
    std::vector<ui::Rgba> pixels(fitted.rgba.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {fitted.rgba[i * 4], fitted.rgba[i * 4 + 1], fitted.rgba[i * 4 + 2],
                     fitted.rgba[i * 4 + 3]};
    }
    // Decoded here, once: whoever draws it only reads it.
    return ui::Image::from_pixels(fitted.width, fitted.height, std::move(pixels));
}

}  // namespace bluesky::pictures
