// Which part of a search query a message excerpt holds: the term the find bar opens on.
#include "api/white_space.h"
#include "find/find.h"

namespace find {
namespace {

bool occurs(std::string_view text, const std::string& excerpt) {
    const std::optional<Matcher> matcher = literal(text);
    return matcher && matcher->found_in(excerpt);
}

}  // namespace

std::optional<std::string> in_excerpt(const std::string& query, const std::string& excerpt) {
    const std::string trimmed(api::trim_white(query));
    if (occurs(trimmed, excerpt)) return trimmed;
    // The words as the query wrote them, each run of white space one gap.
    const std::string words = api::join_white(trimmed);
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        if (occurs(word, excerpt)) return word;
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace find
