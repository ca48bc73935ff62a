#include "bluesky/pictures.h"

#include <chrono>
#include <cstddef>
#include <string_view>
#include <variant>

#include "platform/http/agent.h"

namespace bluesky::pictures {

namespace {

constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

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
    const platform::http::Reply reply = agent.perform(request);
    const auto* answer = std::get_if<platform::http::Response>(&reply);
    if (!answer || answer->status != 200 || answer->body.size() > kMaxBody) return std::nullopt;
    if (!picture_signature(answer->body)) return std::nullopt;
    // No decoder for pictures in this build yet: the initial letter stands in.
    return std::nullopt;
}

}  // namespace bluesky::pictures
