#include "chat/log.h"

#include "zoom/zoom.h"

#include <algorithm>

namespace chat {

bool Row::operator==(const Row& other) const {
    if (kind.index() != other.kind.index()) return false;
    if (const auto* t = std::get_if<Turn>(&kind))
        return t->index == std::get<Turn>(other.kind).index;
    if (const auto* a = std::get_if<Approval>(&kind))
        return a->uri == std::get<Approval>(other.kind).uri;
    if (const auto* p = std::get_if<Pending>(&kind))
        return p->id == std::get<Pending>(other.kind).id;
    return true;
}

Log::Log()
    : list(0, 800),
      arrivals(std::make_shared<std::map<std::string, std::chrono::steady_clock::time_point>>()),
      blocks(std::make_shared<std::map<std::string, ui::Entity<markdown::BlockState>>>()),
      tiles(std::make_shared<tiles::State>()),
      zoom(zoom::LEVEL) {
    list.set_follow_end(true);
}

void Log::replaced(const std::vector<api::Turn>& before, const std::vector<api::Turn>& after) {
    const std::size_t n = std::min(before.size(), after.size());
    std::size_t first = 0;
    while (first < n && before[first] == after[first]) ++first;
    if (first == n) return;
    std::size_t last = n - 1;
    while (last > first && before[last] == after[last]) --last;
    if (dirty.first < dirty.second) {
        dirty = {std::min<std::uint64_t>(dirty.first, first),
                 std::max<std::uint64_t>(dirty.second, last + 1)};
    } else {
        dirty = {first, last + 1};
    }
}

}  // namespace chat
