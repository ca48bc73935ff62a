#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// The find bar of a pane's open thread.
namespace find {

struct Find {
    std::vector<std::size_t> hits;      // indices of the matching turns, ascending
    std::optional<std::regex> matcher;  // absent while the query is empty or too long
    std::size_t current = 0;            // index into hits
    // The term the bar was opened on (the palette's message hits give one).
    std::string query;
};

// What of a search query occurs in a message excerpt: the whole query, trimmed, when it occurs;
// else its first word that occurs; else none. Matched literally and without regard to case.
std::optional<std::string> in_excerpt(const std::string& query, const std::string& excerpt);

}  // namespace find
