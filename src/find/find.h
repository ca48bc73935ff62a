#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <vector>

// The find bar of a pane's open thread.
namespace find {

struct Find {
    std::vector<std::size_t> hits;      // indices of the matching turns, ascending
    std::optional<std::regex> matcher;  // absent while the query is empty or too long
    std::size_t current = 0;            // index into hits
};

}  // namespace find
