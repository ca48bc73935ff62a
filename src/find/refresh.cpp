// Keeping the find bar's matches on the open thread's turns as they change, and bringing the
// current match into view.
#include <algorithm>

#include "find/find.h"
#include "main/velmora.h"

namespace find {

std::string Find::query(const ui::App& app) const { return input ? input->read(app).text() : ""; }

bool hits(const Matcher& matcher, const api::Turn& turn) {
    if (const auto* you = turn.you()) return matcher.found_in(you->text);
    if (const auto* reply = turn.reply())
        return matcher.found_in(reply->text) || (reply->error && matcher.found_in(*reply->error));
    if (const auto* routine = turn.routine())
        return matcher.found_in(routine->name) || matcher.found_in(routine->goal);
    const auto* task = turn.task();
    return task && (matcher.found_in(task->title) || matcher.found_in(task->outcome) ||
                    matcher.found_in(task->reply));
}

}  // namespace find

void Velmora::refresh_find(bool requery, ui::Context<Velmora>& cx) {
    if (!find) return;
    std::optional<std::size_t> before;
    if (find->current < find->hits.size()) before = find->hits[find->current];
    if (requery) find->matcher = find::literal(find->query(cx));

    find->hits.clear();
    if (find->matcher) {
        for (std::size_t i = 0; i < turns.size(); ++i)
            if (find::hits(*find->matcher, turns[i])) find->hits.push_back(i);
    }
    if (requery) {
        find->current = 0;
    } else {
        find->current = find->hits.empty() ? 0 : std::min(find->current, find->hits.size() - 1);
        // New items leave the view where it is unless the match it showed moved.
        const bool none = find->hits.empty() && !before;
        const bool same = !find->hits.empty() && before == find->hits[find->current];
        if (none || same) return cx.notify();
    }
    if (!find->hits.empty()) reveal_find();
    cx.notify();
}

void Velmora::reveal_find() {
    const std::size_t t = find->hits[find->current];
    if (t >= turns.size()) return;  // hits are recomputed whenever the turns change
    // The list item of the turn: rows stand before the first turn only while there are none.
    const std::uint64_t item = log.rows.row_of_turn(t).value_or(t);
    if (turns[t].routine()) {
        expanded.insert(t);
        auto& [a, b] = log.dirty;
        if (a < b) {
            a = std::min(a, item);
            b = std::max(b, item + 1);
        } else {
            a = item;
            b = item + 1;
        }
    }
    log.list.set_follow_end(false);
    log.pending_scroll = {item, 0.0f};
}
