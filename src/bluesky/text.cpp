/*
 * Small text helpers for the page: the room left in a post, short counts, an author's initial,
 * icon names and address checks.
 */
#include <charconv>
#include <cmath>
#include <utility>

#include "api/white_space.h"
#include "bluesky/bluesky.h"
#include "platform/text/case.h"
#include "ui/text_boundaries.h"

namespace bluesky {

// Counts what a reader sees as one character, so a letter with a combining accent costs one. White
// space at the ends is free, and the result goes below zero when the text is too long.
std::int64_t remaining(std::string_view text) {
    const std::string_view trimmed = api::trim_white(text);
    if (trimmed.empty()) return kLongest;
    // The boundaries are every cluster's start and the end.
    const auto clusters = static_cast<std::int64_t>(ui::grapheme_boundaries(trimmed).size()) - 1;
    return kLongest - clusters;
}

// Zero gives an empty text, 999 stays "999", 1250 gives "1.2k" and 1999 rounds to "2.0", shown as
// "2k".
std::string count(std::uint64_t n) {
    if (n == 0) return "";
    if (n < 1000) return std::to_string(n);
    const double thousands = static_cast<double>(n) / 1000;
    if (n < 10000) {
        // Rounded from the double's exact value, ties to the even digit, whatever the locale.
        char text[32];
        const auto written =
            std::to_chars(text, text + sizeof text, thousands, std::chars_format::fixed, 1);
        std::string out(text, written.ptr);
        if (out.ends_with(".0")) out.resize(out.size() - 2);
        return out + "k";
    }
    // Here halves round up, so 12500 gives "13k". Thousands are the largest unit: 1500000 gives
    // "1500k".
    return std::to_string(static_cast<std::uint64_t>(std::round(thousands))) + "k";
}

std::string initial(const Author& author) {
    std::string_view from = api::trim_white(author.name);
    if (from.empty()) from = api::trim_white(author.handle);
    if (from.empty()) return "?";
    // Takes a whole cluster, so an emoji or accented letter of several bytes is not cut apart.
    const std::size_t end = ui::next_grapheme_boundary(from, 0);
    return platform::to_upper(from.substr(0, end));
}

const char* reason_icon(std::string_view reason) {
    static constexpr std::pair<std::string_view, const char*> kIcons[] = {
        {"repost", "repost.svg"}, {"follow", "follow.svg"}, {"mention", "mention.svg"},
        {"like", "liked.svg"},    {"reply", "reply.svg"},   {"quote", "quote.svg"},
    };
    for (const auto& [word, icon] : kIcons) {
        if (reason == word) return icon;
    }
    // A reason not in the table still gets an icon.
    return "bluesky.svg";
}

bool is_web_link(std::string_view url) {
    // The match is exact, so a scheme in capitals does not count.
    return url.starts_with("http://") || url.starts_with("https://");
}

bool is_service_path(std::string_view path) { return path.starts_with("/"); }

}  // namespace bluesky
