/*
 * Keeps the list in step with the transcript: the rows of a new layout are compared with the last
 * ones, and only the differing middle is spliced, so items at both ends keep their place. Changes
 * to turns between layouts gather in one range, which the next layout takes and empties. The log
 * also tells whether the end is in view and times the slide of new elements. The view asks the
 * pane for the element of an item by its index.
 */
#include "chat/log.h"

#include "main/arrive.h"
#include "main/velmora.h"
#include "markdown/render.h"
#include "ui/window.h"
#include "zoom/zoom.h"

#include <algorithm>

namespace chat {

// The index check comes first, so the `std::get` calls below cannot throw. Kinds without a payload
// compare equal even when what they show has changed.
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

Row Rows::operator[](std::size_t i) const {
    if (const auto t = turn_at(i)) return Row{Turn{*t}};
    return edge(i);
}

// With one head row and 3 turns, rows 1 to 3 give turns 0 to 2. Testing the head first keeps the
// unsigned subtraction from wrapping.
std::optional<std::uint64_t> Rows::turn_at(std::size_t i) const {
    if (i < head.size() || i - head.size() >= turns) return std::nullopt;
    return i - head.size();
}

std::optional<std::size_t> Rows::row_of_turn(std::uint64_t t) const {
    if (t >= turns) return std::nullopt;
    return head.size() + t;
}

// Must not be asked for a turn row: the subtraction would wrap and `at` would throw. With one head
// row and 3 turns, row 4 is `tail[0]`.
const Row& Rows::edge(std::size_t i) const {
    return i < head.size() ? head[i] : tail.at(i - head.size() - turns);
}

void Rows::clear() {
    head.clear();
    turns = 0;
    tail.clear();
}

// One head row, 5 turns and one tail row against the same with 7 turns: the head matches, the
// turns are passed in one jump of 5, and row 6 is a tail row in one and a turn in the other, so
// the result is 6.
std::size_t Rows::common_prefix(const Rows& a, const Rows& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t p = 0;
    while (p < n) {
        const auto ta = a.turn_at(p), tb = b.turn_at(p);
        if (ta && tb) {
            if (*ta != *tb) break;
            // Both runs of turns go on in step until the shorter one ends.
            p += std::min(a.turns - *ta, b.turns - *tb);
        } else if (ta || tb || !(a.edge(p) == b.edge(p))) {
            break;
        } else {
            ++p;
        }
    }
    return std::min(p, n);
}

// `room` is what the prefix left over, so no row counts in both. Turns match by number, not by
// distance from the end: a last turn 4 against a last turn 6 ends the search.
std::size_t Rows::common_suffix(const Rows& a, const Rows& b, std::size_t room) {
    std::size_t s = 0;
    while (s < room) {
        const std::size_t i = a.size() - 1 - s, j = b.size() - 1 - s;
        const auto ta = a.turn_at(i), tb = b.turn_at(j);
        if (ta && tb) {
            if (*ta != *tb) break;
            // Down both runs of turns in step, to the first turn of either.
            s += std::min(*ta, *tb) + 1;
        } else if (ta || tb || !(a.edge(i) == b.edge(j))) {
            break;
        } else {
            ++s;
        }
    }
    return std::min(s, room);
}

Log::Log()
    : list(0, 800),
      arrivals(std::make_shared<std::map<std::string, std::chrono::steady_clock::time_point>>()),
      blocks(std::make_shared<std::map<std::string, ui::Entity<markdown::BlockState>>>()),
      tiles(std::make_shared<tiles::State>()),
      live_blocks(std::make_shared<markdown::Kept>()),
      zoom(zoom::LEVEL) {
    list.set_follow_end(true);
}

// If turns 1 and 3 of 5 differ, the range becomes {1, 4}, with turn 2 inside it. A second call
// before the next layout widens the range to cover both; an empty range is replaced instead.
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

std::uint64_t Live::fold_index(const std::vector<api::Step>& live,
                               const std::vector<api::Turn>& turns) {
    if (turns.empty()) return 0;
    const api::Turn::Reply* last = turns.back().reply();
    if (!last || !last->text.empty() || last->error || last->steps.empty() ||
        last->steps.size() > live.size())
        return turns.size();
    // The size check above keeps `live[j]` in range. Steps A, B are continued by live steps A, B,
    // C, but not by A, C.
    for (std::size_t j = 0; j < last->steps.size(); ++j) {
        if (last->steps[j].what != live[j].what || last->steps[j].call != live[j].call)
            return turns.size();
    }
    return turns.size() - 1;
}

void Log::lay(Rows next, bool apply_scroll) {
    const std::size_t old_n = rows.size(), new_n = next.size();
    const std::size_t p = Rows::common_prefix(rows, next);
    const std::size_t s = Rows::common_suffix(rows, next, std::min(old_n - p, new_n - p));
    // Going from 5 to 7 turns between one head and one tail row gives p = 6 and s = 1: `splice(6,
    // 6, 2)` adds two items before the tail row and removes none.
    if (!(old_n == p && new_n == p)) list.splice(p, old_n - s, new_n - p - s);
    rows = std::move(next);

    const auto [d0, d1] = dirty;
    dirty = {0, 0};
    const std::uint64_t e = std::min<std::uint64_t>(d1, p);
    if (d0 < e) list.remeasure(d0, e);
    if (zoom != zoom::LEVEL) {
        zoom = zoom::LEVEL;
        list.remeasure_all();
    }
    // Made after the splice, because the item index refers to the new rows. Without `apply_scroll`
    // it stays pending for a later layout.
    if (apply_scroll && pending_scroll) {
        const auto [item, offset] = *pending_scroll;
        pending_scroll.reset();
        list.scroll_to({item, offset});
    }
}

bool Log::at_latest() const {
    if (list.follow_end() && list.is_following_end()) return true;
    if (pending_scroll) return false;
    const ui::Bounds view = list.viewport();
    // The slack equals the list's padding: at zoom 1, a view from 0 to 600 accepts an end as low
    // as 624.
    const float limit = view.origin.y + view.size.height + 24 * zoom::LEVEL;
    const std::size_t top = list.first_visible_index();
    if (top >= rows.size()) return true;
    std::optional<ui::Bounds> last;
    for (std::size_t i = top; i < rows.size(); ++i) {
        last = list.bounds_for_item(i);
        // An item without bounds was not laid out, so the end is taken to be out of view.
        if (!last) return false;
    }
    return last->origin.y + last->size.height <= limit;
}

ui::AnyElement Log::arrive(const std::string& key, bool may_animate, std::uint64_t milliseconds,
                           ui::Div element) const {
    bool animate = false;
    if (may_animate) {
        const auto now = std::chrono::steady_clock::now();
        const auto first = arrivals->try_emplace(key, now).first->second;
        // For 120 milliseconds the element counts as arriving until 170 have passed, a margin past
        // the end of the slide.
        animate = now - first < std::chrono::milliseconds(milliseconds + 50);
    }
    return ::arrive(key, animate, milliseconds, std::move(element));
}

ui::AnyElement ChatLog::render(ui::Window& window, ui::Context<ChatLog>&) {
    if (!pane.upgrade()) return ui::div().size_full();
    const float z = zoom::LEVEL;
    return ui::div().size_full().child(
        ui::list(list,
                 [weak = pane, w = &window](std::size_t i) -> ui::AnyElement {
                     // Starts as an empty element, so there is something to return if the pane is
                     // gone and the update does not run.
                     ui::AnyElement out = ui::div();
                     weak.update(w->app(), [&](Velmora& p, ui::Context<Velmora>& pcx) {
                         out = p.log_row(i, *w, pcx);
                     });
                     return out;
                 })
            .size_full()
            .p(ui::px(24 * z)));
}

}  // namespace chat
