#include "sidebar/layout.h"

namespace sidebar {

Layout layout(std::span<const std::optional<std::string_view>> groups, bool expanded) {
    Layout out;
    out.more = groups.size() > kFoldedThreads;
    const std::size_t shown = expanded || !out.more ? groups.size() : kFoldedThreads;
    out.items.reserve(shown + 4);
    std::optional<std::string_view> previous;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& group = groups[i];
        // A thread without a group ends the current one: the next group text starts a header
        // even when it equals the one before the gap.
        if (group && (!previous || *group != *previous)) {
            out.items.push_back(Item{Header{*group}});
        }
        out.items.push_back(Item{ThreadRow{i}});
        previous = group;
    }
    return out;
}

Layout layout(const std::vector<api::ThreadInfo>& threads, bool expanded) {
    std::vector<std::optional<std::string_view>> groups;
    groups.reserve(threads.size());
    for (const auto& thread : threads) {
        groups.push_back(thread.when ? std::optional<std::string_view>(*thread.when)
                                     : std::nullopt);
    }
    return layout(groups, expanded);
}

}  // namespace sidebar
