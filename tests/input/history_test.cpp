/*
 * Checks the undo history at two levels: Stack, which bounds snapshots by number and by text
 * bytes, and History, which decides whether an edit opens a new undo step and moves snapshots
 * between its undo and redo stacks. Time is passed in as a value, so the coalescing window is
 * tested to the millisecond without waiting.
 */
#include "input/editing/history.h"

#include <gtest/gtest.h>

using namespace input::editing;
using namespace std::chrono_literals;

namespace {

Snapshot snapshot(std::string text, size_t caret = 0) {
    return {std::make_shared<const std::string>(std::move(text)), {caret, caret}, false};
}

}  // namespace

TEST(UndoStack, KeepsTheNewestHundred) {
    Stack stack;
    // The 101st push drops "0". Popping runs from newest to oldest, so the last value popped below
    // is the oldest survivor.
    for (int i = 0; i < 101; ++i) stack.push(snapshot(std::to_string(i)));
    EXPECT_EQ(stack.size(), 100u);
    std::optional<Snapshot> oldest;
    while (auto s = stack.pop()) oldest = s;
    EXPECT_EQ(*oldest->text, "1");
}

TEST(UndoStack, KeepsAtMostTwoMebibytesOfText) {
    Stack stack;
    stack.push(snapshot(std::string(1024 * 1024, 'a')));
    stack.push(snapshot(std::string(1024 * 1024, 'b')));
    EXPECT_EQ(stack.size(), 2u);  // exactly the budget
    stack.push(snapshot("c"));
    EXPECT_EQ(stack.size(), 2u);  // the oldest made room
    EXPECT_EQ(*stack.pop()->text, "c");
    EXPECT_EQ(stack.pop()->text->front(), 'b');

    stack.push(snapshot("small"));
    stack.push(snapshot(std::string(Stack::kMaxBytes + 1, 'x')));
    EXPECT_TRUE(stack.empty());  // too large alone: everything goes, nothing is kept
}

TEST(History, CoalescesOnlyContinuedTypingWithinTheWindow) {
    struct Case {
        const char* name;
        bool may_coalesce;
        size_t caret_before;
        std::chrono::milliseconds after;
        bool opens_step;
    };
    // Each case follows a first coalescable edit at time 0 that left the caret at 1.
    const Case cases[] = {
        {"continues", true, 1, 749ms, false},
        {"pause of exactly the window", true, 1, 750ms, true},
        {"elsewhere", true, 4, 10ms, true},
        {"not coalescable", false, 1, 10ms, true},
    };
    for (const auto& c : cases) {
        History h;
        const Instant t0{};
        // The third argument is the caret after the edit. The next edit can join this step only if
        // its snapshot has the caret at that same place.
        h.record(snapshot("", 0), true, 1, t0);
        h.redo.push(snapshot("redo"));
        // A coalesced edit pushes nothing: the step keeps the snapshot from before its first edit,
        // so one undo takes back the whole run of typing.
        h.record(snapshot("x", c.caret_before), c.may_coalesce, c.caret_before + 1, t0 + c.after);
        EXPECT_EQ(h.undo.size(), c.opens_step ? 2u : 1u) << c.name;
        EXPECT_TRUE(h.redo.empty()) << c.name;  // every record clears redo
    }
}

TEST(History, RestoreSwapsBetweenTheStacks) {
    History h;
    h.last_time = Instant{};
    EXPECT_EQ(h.restore(snapshot("now"), false), std::nullopt);
    // Even a restore that finds nothing ends the typing run.
    EXPECT_FALSE(h.last_time);
    EXPECT_TRUE(h.redo.empty());  // nothing to undo: current is dropped

    h.record(snapshot("before"), false, 0, Instant{});
    auto back = h.restore(snapshot("after"), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->text, "before");
    // The restored snapshot is now the current state, so it is handed back in and lands on the
    // undo stack while "after" leaves redo.
    auto forward = h.restore(*back, true);
    ASSERT_TRUE(forward);
    EXPECT_EQ(*forward->text, "after");
    EXPECT_EQ(h.undo.size(), 1u);
}
