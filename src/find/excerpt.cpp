// Which part of a search query a message excerpt holds: the term the find bar opens on.
#include <sstream>

#include "api/white_space.h"
#include "find/find.h"
#include "platform/text/case.h"

namespace find {
namespace {

constexpr std::size_t kLongest = 512;  // characters

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Whether the text, taken literally and without regard to case, occurs in the excerpt.
bool occurs(std::string_view text, const std::string& lowered_excerpt) {
    const std::string_view trimmed = api::trim_white(text);
    if (trimmed.empty() || characters(trimmed) > kLongest) return false;
    return lowered_excerpt.find(platform::to_lower(trimmed)) != std::string::npos;
}

}  // namespace

std::optional<std::string> in_excerpt(const std::string& query, const std::string& excerpt) {
    const std::string lowered = platform::to_lower(excerpt);
    const std::string trimmed(api::trim_white(query));
    if (occurs(trimmed, lowered)) return trimmed;
    std::istringstream words(trimmed);
    for (std::string word; words >> word;)
        if (occurs(word, lowered)) return word;
    return std::nullopt;
}

}  // namespace find
