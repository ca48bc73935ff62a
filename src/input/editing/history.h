#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "input/editing/offsets.h"

namespace input::editing {

using Instant = std::chrono::steady_clock::time_point;

// The state of an input at one moment. The text is shared with the input, never copied.
struct Snapshot {
    std::shared_ptr<const std::string> text;
    ByteRange selected_range;
    bool selection_reversed = false;
};

// Snapshots oldest first, bounded in count and in the bytes of text they hold.
class Stack {
public:
    static constexpr size_t kMaxSnapshots = 100;
    static constexpr size_t kMaxBytes = 2 * 1024 * 1024;

    // Adds the newest snapshot, forgetting the oldest as needed; one too large for the whole
    // budget empties the stack and is not kept.
    void push(Snapshot snapshot);
    std::optional<Snapshot> pop();
    void clear() { snapshots_.clear(); }
    bool empty() const { return snapshots_.empty(); }
    size_t size() const { return snapshots_.size(); }

private:
    std::deque<Snapshot> snapshots_;
};

// Undo and redo of one input, with runs of typing joined into one step.
struct History {
    static constexpr std::chrono::milliseconds kCoalescing{750};

    Stack undo;
    Stack redo;
    size_t last_pos = 0;               // the caret after the last edit that allowed coalescing
    std::optional<Instant> last_time;  // the coalescing time; unset closes the typing run

    // Records the state before an edit.
    void record(Snapshot snapshot, bool may_coalesce, size_t pos, Instant now);
    // The snapshot to go back (or forward) to; `current` goes onto the other stack.
    std::optional<Snapshot> restore(Snapshot current, bool redo);
    void clear_coalescing() { last_time.reset(); }
};

}  // namespace input::editing
