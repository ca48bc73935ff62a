// Keeping the find bar's matches on the open thread's turns as they change.
#include <regex>

#include "main/velmora.h"

namespace {

bool matches(const std::regex& matcher, const std::string& text) {
    return std::regex_search(text, matcher);
}

// Whether any of the turn's searched texts holds a match; its steps and pictures are not
// searched.
bool turn_matches(const std::regex& matcher, const api::Turn& turn) {
    if (const auto* you = turn.you()) return matches(matcher, you->text);
    if (const auto* reply = turn.reply())
        return matches(matcher, reply->text) || (reply->error && matches(matcher, *reply->error));
    if (const auto* routine = turn.routine())
        return matches(matcher, routine->name) || matches(matcher, routine->goal);
    const auto* task = turn.task();
    return task && (matches(matcher, task->title) || matches(matcher, task->outcome) ||
                    matches(matcher, task->reply));
}

}  // namespace

void Velmora::refresh_find(bool requery, ui::Context<Velmora>& cx) {
    if (!find) return;
    find->hits.clear();
    if (find->matcher) {
        for (std::size_t i = 0; i < turns.size(); ++i)
            if (turn_matches(*find->matcher, turns[i])) find->hits.push_back(i);
    }
    if (requery) {
        find->current = 0;
    } else {
        find->current = find->hits.empty() ? 0 : std::min(find->current, find->hits.size() - 1);
    }
    cx.notify();
}
