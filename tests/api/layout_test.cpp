/*
 * Checks how the sidebar turns a list of threads into rows, with a header wherever the group
 * changes, and when it hides threads past the ninth. The rows helper writes a layout as one short
 * line, so a whole case can be compared as text. One test passes the group names directly, the
 * other passes thread records and groups them by their when field.
 */
#include "sidebar/layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The rows written short: "[A]" a header, "0" the thread at index 0.
std::string rows(const sidebar::Layout& layout) {
    std::string out;
    for (const auto& item : layout.items) {
        if (!out.empty()) out += ' ';
        // An item is either a header or a thread. header() gives null for a thread, and only then
        // is thread() read.
        if (const auto* header = item.header()) {
            out += "[" + std::string(header->text) + "]";
        } else {
            out += std::to_string(item.thread()->index);
        }
    }
    return out;
}

TEST(SidebarLayout, GroupsThreadsUnderHeaders) {
    using Groups = std::vector<std::optional<std::string_view>>;
    const auto many = [](std::size_t n) { return Groups(n, std::string_view("A")); };
    struct Case {
        Groups groups;
        bool expanded;
        const char* rows;
        bool more;
    };
    // more is true from ten threads on, whether expanded or not, so it tells that the list can be
    // folded and not that something is hidden now. A thread without a group gets no header and
    // stays under the one above, yet the next "A" after it opens a new header. An empty name is
    // still a group and makes the header "[]".
    const Case cases[] = {
        {{}, false, "", false},
        {{}, true, "", false},
        {many(9), false, "[A] 0 1 2 3 4 5 6 7 8", false},
        {many(10), false, "[A] 0 1 2 3 4 5 6 7 8", true},
        {many(10), true, "[A] 0 1 2 3 4 5 6 7 8 9", true},
        {{"A", "A", "B", "A"}, false, "[A] 0 1 [B] 2 [A] 3", false},
        {{"A", std::nullopt, "A"}, false, "[A] 0 1 [A] 2", false},
        {{std::nullopt, std::nullopt}, false, "0 1", false},
        {{"", ""}, false, "[] 0 1", false},
        {{"a", "A"}, false, "[a] 0 [A] 1", false},
        // A hidden thread never makes a header.
        {{"A", "A", "A", "A", "A", "A", "A", "A", "A", "B"}, false, "[A] 0 1 2 3 4 5 6 7 8", true},
        {{"A", "A", "A", "A", "A", "A", "A", "A", "A", "B"},
         true,
         "[A] 0 1 2 3 4 5 6 7 8 [B] 9",
         true},
    };
    for (const auto& c : cases) {
        const auto layout = sidebar::layout(c.groups, c.expanded);
        EXPECT_EQ(rows(layout), c.rows);
        EXPECT_EQ(layout.more, c.more) << c.rows;
    }
}

TEST(SidebarLayout, GroupsAThreadListByWhen) {
    const std::vector<api::ThreadInfo> threads = {
        {{}, "t1", "", {}, "Today"},
        {{}, "t2", "", {}, "Today"},
        {{}, "t3", "", {}, std::nullopt},
        {{}, "t4", "", {}, "Earlier"},
    };
    // t3 has no when, so it stays under Today as index 2.
    const auto layout = sidebar::layout(threads, false);
    EXPECT_EQ(rows(layout), "[Today] 0 1 2 [Earlier] 3");
    EXPECT_FALSE(layout.more);
    // Comparing the pointers shows that the header points into the thread's own string. The
    // threads therefore have to outlive the layout.
    EXPECT_EQ(layout.items[0].header()->text.data(), threads[0].when->data());  // borrowed
}

}  // namespace
