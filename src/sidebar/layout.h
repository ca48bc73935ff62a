#pragma once

#include "api/account.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace sidebar {

// A group header, showing the group text of the thread it precedes (borrowed from the list).
struct Header {
    std::string_view text;
    bool operator==(const Header&) const = default;
};

// A thread row, by its index in the thread list.
struct ThreadRow {
    std::size_t index = 0;
    bool operator==(const ThreadRow&) const = default;
};

// One row of the thread list: `Item::Header` or `Item::Thread`.
struct Item {
    using Header = sidebar::Header;
    using Thread = ThreadRow;

    std::variant<Header, Thread> row;

    const Header* header() const { return std::get_if<Header>(&row); }
    const Thread* thread() const { return std::get_if<Thread>(&row); }
    bool operator==(const Item&) const = default;
};

// The rows in display order, and whether the list holds more threads than are shown folded.
struct Layout {
    std::vector<Item> items;
    bool more = false;
};

// Folded, the list shows its first nine threads.
inline constexpr std::size_t kFoldedThreads = 9;

// The rows for threads with these group texts (one per thread, in list order; none where the
// service sent no group): a header wherever the group text changes, or follows a thread without
// one. Header texts point into `groups`.
Layout layout(std::span<const std::optional<std::string_view>> groups, bool expanded);

// The same for a thread list, grouped by each thread's `when`. Header texts point into `threads`.
Layout layout(const std::vector<api::ThreadInfo>& threads, bool expanded);

}  // namespace sidebar
