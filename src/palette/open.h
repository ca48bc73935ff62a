#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/account.h"
#include "input/text_input.h"
#include "ui/entity.h"
#include "ui/scroll.h"
#include "ui/task.h"

enum class View : std::uint8_t;

// The open command palette of a pane.
namespace palette {

// What the service's message search has found for the query.
struct Idle {};
struct Searching {
    ui::Task<void> task;  // the debounced search; dropping it cancels the search
};
struct Threads {
    std::vector<api::ThreadInfo> hits;  // only those with an excerpt
};
struct Notice {
    std::string text;
};

using Found = std::variant<Idle, Searching, Threads, Notice>;

// One entry of the list.
struct PageItem {
    View view;
    bool operator==(const PageItem&) const = default;
};
struct NewThreadItem {
    bool operator==(const NewThreadItem&) const = default;
};
struct AgentItem {
    std::string id;
    std::string label;
    bool operator==(const AgentItem&) const = default;
};
struct ThreadItem {
    std::string rkey;
    std::string title;
    bool operator==(const ThreadItem&) const = default;
};

using PaletteItem = std::variant<PageItem, NewThreadItem, AgentItem, ThreadItem>;

struct Open {
    // The search field; the palette opened by the pane always has one.
    std::optional<ui::Entity<input::TextInput>> input;
    ui::ScrollHandle scroll;
    Found found;
    std::uint64_t selected = 0;
    ui::WindowId window = 0;  // where the palette was opened, for giving the focus back

    // What the search field holds.
    std::string text(const ui::App& app) const;
};

// The query as entries are matched against it: lower-cased and trimmed.
std::string query_of(const std::string& text);
// Whether an entry's text matches the query.
bool matches(const std::string& text, const std::string& query);

}  // namespace palette
