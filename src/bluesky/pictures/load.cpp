/*
 * Turns a picture's address into pixels on the calling thread. A load checks the prefix, tries the
 * disk slot for an avatar, then fetches and decodes, and stores the downloaded bytes only after
 * they have decoded. Every failure comes back as nothing, and trying again is left to the queue,
 * which sends the request back marked as retried. The single account picture shares the fetching
 * and decoding but skips the prefix and the disk.
 */
#include <span>
#include <variant>
#include <vector>

#include "bluesky/pictures/pictures.h"
#include "platform/image/image.h"
#include "ui/image.h"

namespace bluesky::pictures {

namespace {

// What a picture may cost to decode, before an avatar is fitted.
constexpr platform::ImageLimits kLimits{.max_side = 4096, .max_megabytes = 64};

// The body of a 200 answer to a GET of `url`, redirects not followed; nothing otherwise.
std::optional<std::string> fetch(const platform::http::Agent& agent, const std::string& url) {
    platform::http::Request request;
    request.url = url;
    request.follow_redirects = false;
    request.max_body = kBodyCap;
    platform::http::Reply reply = agent.perform(request);
    auto* answer = std::get_if<platform::http::Response>(&reply);
    if (!answer || answer->status != 200 || answer->body.size() > kBodyCap) return std::nullopt;
    return std::move(answer->body);
}

// The thumbnail of an avatar under the image host's avatar folder.
std::string fetched_address(const Request& request, std::string_view prefix) {
    // A retried avatar is fetched from its full address, so one whose thumbnail is missing can
    // still load.
    if (!request.thumb || request.retried) return request.url;
    if (!request.url.starts_with(std::string(prefix) + "img/avatar/")) return request.url;
    std::string address = request.url;
    const std::size_t at = address.find("/img/avatar/");
    // The 12 characters of "/img/avatar/" are swapped, so the path img/avatar/x/y becomes
    // img/avatar_thumbnail/x/y.
    if (at != std::string::npos) address.replace(at, 12, "/img/avatar_thumbnail/");
    return address;
}

}  // namespace

platform::http::Agent make_agent() {
    platform::http::Settings settings;
    settings.timeout = std::chrono::seconds(8);
    settings.max_idle_per_host = 6;
    return platform::http::Agent(settings);
}

std::optional<std::string> bounded(std::istream& in, std::size_t cap) {
    std::string out;
    char buffer[16384];
    while (out.size() <= cap) {
        // Room for one byte past the cap, so that too long can be told from just fitting: with a
        // cap of 10, a stream of 11 or more bytes leaves 11 in `out` and is refused, while one of
        // exactly 10 reaches its end and is returned.
        const std::size_t room = cap + 1 - out.size();
        in.read(buffer, static_cast<std::streamsize>(std::min(room, sizeof buffer)));
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return std::nullopt;
        // A short last read sets both the end and the failure flag, so the end must be tested
        // before the general failure below.
        if (in.eof()) break;
        if (!in) return std::nullopt;
    }
    if (out.size() > cap) return std::nullopt;
    return out;
}

std::optional<Picture> decode(std::string_view bytes, bool avatar) {
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size());
    const std::optional<platform::ImageFormat> format = platform::sniff_image_format(data);
    // An unrecognised format is an empty optional, which differs from all three values and is
    // refused here too.
    if (format != platform::ImageFormat::Png && format != platform::ImageFormat::Jpeg &&
        format != platform::ImageFormat::Webp)
        return std::nullopt;
    platform::ImageDecodeResult decoded = platform::decode_image(data, kLimits);
    if (!decoded) return std::nullopt;
    platform::DecodedImage image = std::move(*decoded.image);
    // Other pictures keep their decoded size, and the memory budget charges them for it.
    if (avatar) image = platform::shrink_to_fit(image, kAvatarSide);
    std::vector<ui::Rgba> pixels(image.rgba.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2],
                     image.rgba[i * 4 + 3]};
    }
    return ui::Image::from_pixels(image.width, image.height, std::move(pixels));
}

std::optional<Picture> load(const Request& request, Disk* disk, const platform::http::Agent& agent,
                            std::string_view prefix, std::chrono::system_clock::time_point now) {
    if (!request.url.starts_with(prefix)) return std::nullopt;
    const platform::Sha256Digest digest = platform::sha256(request.url);
    Disk* cache = request.thumb ? disk : nullptr;
    if (cache) {
        // A kept file that no longer decodes is not an error: the load goes on to the network, and
        // a good download overwrites the slot.
        if (std::optional<std::string> kept = cache->read(digest, now)) {
            if (std::optional<Picture> picture = decode(*kept, true)) return picture;
        }
    }
    const std::string address = fetched_address(request, prefix);
    // The rewrite changes the first match, which lies inside the prefix if the prefix itself
    // contains that folder; the address would then have left the prefix and is not fetched.
    if (!address.starts_with(prefix)) return std::nullopt;
    std::optional<std::string> body = fetch(agent, address);
    if (!body) return std::nullopt;
    std::optional<Picture> picture = decode(*body, request.thumb);
    if (!picture) return std::nullopt;
    // The slot is the requested address's, so an avatar and its thumbnail share one.
    if (cache) cache->write(digest, *body);
    return picture;
}

std::optional<Picture> account_picture(const std::string& url) {
    const platform::http::Agent agent = make_agent();
    std::optional<std::string> body = fetch(agent, url);
    if (!body) return std::nullopt;
    return decode(*body, true);
}

}  // namespace bluesky::pictures
