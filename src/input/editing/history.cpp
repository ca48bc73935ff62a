/*
 * Keeps the undo and redo steps of an input. An edit records the state before it, and a run of
 * typing shares the snapshot taken at its start. Restoring moves a snapshot off one stack and puts
 * the current state on the other.
 */
#include "input/editing/history.h"

namespace input::editing {

namespace {

size_t text_size(const Snapshot& s) { return s.text ? s.text->size() : 0; }

}  // namespace

void Stack::push(Snapshot snapshot) {
    size_t total = text_size(snapshot);
    for (const auto& s : snapshots_) total += text_size(s);
    // Makes room first: with 100 held, the oldest goes and the new one is again the hundredth.
    while (snapshots_.size() > kMaxSnapshots - 1 || total > kMaxBytes) {
        if (snapshots_.empty()) return;
        total -= text_size(snapshots_.front());
        snapshots_.pop_front();
    }
    snapshots_.push_back(std::move(snapshot));
}

std::optional<Snapshot> Stack::pop() {
    if (snapshots_.empty()) return std::nullopt;
    Snapshot s = std::move(snapshots_.back());
    snapshots_.pop_back();
    return s;
}

void History::record(Snapshot snapshot, bool may_coalesce, size_t pos, Instant now) {
    redo.clear();
    if (!may_coalesce) {
        last_pos = pos;
        last_time.reset();
        undo.push(std::move(snapshot));
        return;
    }
    // The time is renewed by each edit, so typing at 0, 700 and 1400 ms is still one step.
    const bool continues = last_time && snapshot.selected_range.start == last_pos &&
                           snapshot.selected_range.end == last_pos &&
                           now - *last_time < kCoalescing;
    last_pos = pos;
    last_time = now;
    if (!continues) undo.push(std::move(snapshot));
}

std::optional<Snapshot> History::restore(Snapshot current, bool to_redo) {
    last_time.reset();
    Stack& source = to_redo ? redo : undo;
    Stack& target = to_redo ? undo : redo;
    auto newest = source.pop();
    // With nothing to restore, `current` is dropped and both stacks stay as they are.
    if (!newest) return std::nullopt;
    target.push(std::move(current));
    return newest;
}

}  // namespace input::editing
