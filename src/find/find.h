#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/conversation.h"
#include "find/literal.h"
#include "input/text_input.h"
#include "ui/entity.h"

// The find bar of a pane's open thread.
namespace find {

struct Find {
    std::vector<std::size_t> hits;  // indices of the matching turns, ascending
    // The bar's search field; the bar the pane opens always has one.
    std::optional<ui::Entity<input::TextInput>> input;
    std::optional<Matcher> matcher;  // absent while the query is empty or too long
    std::size_t current = 0;         // index into hits

    // What the search field holds.
    std::string query(const ui::App& app) const;
};

// Whether any searched text of the turn holds a match: a message's text, a reply's text and
// error, a routine's name and goal, a task's title, outcome and reply. Steps and pictures are
// not searched.
bool hits(const Matcher& matcher, const api::Turn& turn);

// What of a search query occurs in a message excerpt: the whole query, trimmed, when it occurs;
// else its first word that occurs; else none. Matched as `literal` matches.
std::optional<std::string> in_excerpt(const std::string& query, const std::string& excerpt);

}  // namespace find
