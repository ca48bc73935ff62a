/*
 * Checks how edits change a field's text, selection and undo history. Typed and replaced text goes
 * through replace_text_in_range, which records steps that restore_edit takes back with false and
 * puts forward again with true. Whether two edits share a step depends on the host's clock, which
 * the tests advance by hand, so no test waits for real time. Offsets in the field are UTF-8 bytes,
 * while ranges from the platform count UTF-16 units.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "input/text_state.h"

using input::ByteRange;
using input::TextState;
using input::Utf16Range;
using input_test::RecordingHost;
using namespace std::chrono_literals;

namespace {

// Sends one edit per byte, so the text has to be ASCII: half of a longer character would be
// replaced as broken UTF-8. The clock moves before each character, the first included, which adds
// the gap to any pause a test has made.
void type(TextState& s, RecordingHost& host, std::string_view text,
          std::chrono::milliseconds gap = 10ms) {
    for (char c : text) {
        host.advance(gap);
        s.replace_text_in_range(std::nullopt, std::string(1, c), host);
    }
}

}  // namespace

TEST(TextInputEdits, SetTextStartsAFreshHistory) {
    TextState s("Type here");
    RecordingHost host;
    type(s, host, "old");
    // Clears the counts left by typing, so that the numbers below belong to set_text alone.
    host = {};
    s.set_text("Hello", host);
    EXPECT_EQ(s.text(), "Hello");
    EXPECT_EQ(s.selected_range, (ByteRange{5, 5}));
    EXPECT_EQ(host.changed, 1);
    EXPECT_EQ(host.text_notices, 1);
    // The typing of "old" is no longer in the history, so undo changes nothing and reports
    // nothing.
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "Hello");
    EXPECT_EQ(host.changed, 1);

    s.set_text("", host);
    EXPECT_EQ(s.selected_range, (ByteRange{0, 0}));
    EXPECT_EQ(host.changed, 2);
    EXPECT_TRUE(s.history.undo.empty());
}

// An explicit range comes first, then the composition, then the selection. Whichever is used, the
// caret ends after the new text and the composition is over.
TEST(TextInputEdits, ReplaceUsesTheRangeThenTheCompositionThenTheSelection) {
    struct Case {
        const char* name;
        std::optional<Utf16Range> range;
        std::optional<ByteRange> marked;
        ByteRange selection;
        const char* text;
        const char* result;
        size_t caret;
    };
    // With "ab" composed and the caret at 4, "Z" replaces "ab" and gives "Zcde". The range 9 to 12
    // is cut to the end, 5, and so appends; 4 to 1 is read as 1 to 4 and replaces "bcd".
    const Case cases[] = {
        {"selection", std::nullopt, std::nullopt, {1, 4}, "x", "axe", 2},
        {"composition first", std::nullopt, ByteRange{0, 2}, {4, 4}, "Z", "Zcde", 1},
        {"explicit range", Utf16Range{3, 5}, ByteRange{0, 2}, {1, 1}, "!", "abc!", 4},
        {"range past the end", Utf16Range{9, 12}, std::nullopt, {0, 0}, "?", "abcde?", 6},
        {"reversed range", Utf16Range{4, 1}, std::nullopt, {0, 0}, "-", "a-e", 2},
    };
    for (const auto& c : cases) {
        TextState s;
        RecordingHost host;
        s.set_text("abcde", host);
        s.selected_range = c.selection;
        s.marked_range = c.marked;
        s.replace_text_in_range(c.range, c.text, host);
        EXPECT_EQ(s.text(), c.result) << c.name;
        EXPECT_EQ(s.selected_range, (ByteRange{c.caret, c.caret})) << c.name;
        EXPECT_FALSE(s.marked_range) << c.name;
        // One change from set_text and one from the edit.
        EXPECT_EQ(host.changed, 2) << c.name;
    }
}

TEST(TextInputEdits, ANoOpEditStillReportsAChangeButRecordsNothing) {
    TextState s;
    RecordingHost host;
    s.set_text("abc", host);
    s.selected_range = {1, 1};
    s.replace_text_in_range(std::nullopt, "", host);
    EXPECT_EQ(s.text(), "abc");
    EXPECT_EQ(s.selected_range, (ByteRange{1, 1}));
    EXPECT_EQ(host.changed, 2);
    EXPECT_TRUE(s.history.undo.empty());

    // Typing a character over a selection holding exactly it keeps the redo stack.
    type(s, host, "x");
    // Undoing the "x" leaves "abc" with one step to redo. Replacing the selected "b" with "b"
    // alters nothing, so that step has to survive.
    s.restore_edit(false, host);
    s.selected_range = {1, 2};
    s.replace_text_in_range(std::nullopt, "b", host);
    EXPECT_EQ(s.history.redo.size(), 1u);
}

// 0xC3 opens a two-byte character that never ends. It becomes U+FFFD, three bytes long, which puts
// the caret at 1 + 3 = 4.
TEST(TextInputEdits, InsertedBytesThatAreNotUtf8AreReplaced) {
    TextState s;
    RecordingHost host;
    s.replace_text_in_range(std::nullopt, "a\xC3", host);
    EXPECT_EQ(s.text(), "a\xEF\xBF\xBD");
    EXPECT_EQ(s.cursor_offset(), 4u);
}

// empty clears the text, history and stored bounds but keeps the field's setup, and reports a
// change. forget also returns the placeholder and the line mode to their defaults, and asks for a
// redraw instead of reporting a change.
TEST(TextInputEdits, EmptyAndForgetRebuildTheField) {
    TextState s("Search");
    s.single_line = true;
    RecordingHost host;
    type(s, host, "abc");
    s.last_bounds = ui::Bounds{{0, 0}, {10, 10}};
    host = {};
    s.empty(host);
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(*s.placeholder, "Search");
    EXPECT_TRUE(s.single_line);
    EXPECT_FALSE(s.last_bounds);
    EXPECT_TRUE(s.history.undo.empty());
    EXPECT_EQ(host.changed, 1);
    EXPECT_EQ(host.text_notices, 0);

    type(s, host, "abc");
    host = {};
    s.forget(host);
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(*s.placeholder, "Message");
    EXPECT_FALSE(s.single_line);
    EXPECT_EQ(host.changed, 0);
    EXPECT_EQ(host.redraws, 1);
}

TEST(TextInputEdits, SetPlaceholderOnlyReplacesADifferentText) {
    TextState s("Search");
    const auto before = s.placeholder;
    s.set_placeholder("Search");
    EXPECT_EQ(s.placeholder, before);  // the very same shared text
    s.set_placeholder("Find");
    EXPECT_EQ(*s.placeholder, "Find");
}

TEST(TextInputEdits, SelectAll) {
    TextState s;
    RecordingHost host;
    s.select_all(host);
    EXPECT_EQ(s.selected_range, (ByteRange{0, 0}));
    s.set_text("h\xC3\xA9llo", host);
    host = {};
    s.select_all(host);
    EXPECT_EQ(s.selected_range, (ByteRange{0, 6}));
    EXPECT_FALSE(s.selection_reversed);
    // The host was cleared just before, so a single select_all accounts for both notices.
    EXPECT_EQ(host.selection_notices, 2);
}

// The emoji takes 4 bytes but 2 UTF-16 units, so the end of it is byte 5 and unit 3. A position
// inside it moves to its end in both directions: unit 2 gives byte 5, and byte 3 gives unit 3.
// Unit 10 is past the text and gives its length, 6.
TEST(TextInputEdits, UnicodeRangesConvertAtTheBorder) {
    TextState s;
    RecordingHost host;
    s.set_text(
        "a\xF0\x9F\x98\x80"
        "b",
        host);  // a, U+1F600, b
    EXPECT_EQ(s.range_to_utf16({5, 5}), (Utf16Range{3, 3}));
    EXPECT_EQ(s.range_from_utf16({2, 2}), (ByteRange{5, 5}));
    EXPECT_EQ(s.range_to_utf16({3, 3}), (Utf16Range{3, 3}));
    EXPECT_EQ(s.range_from_utf16({10, 10}), (ByteRange{6, 6}));
    EXPECT_EQ(s.utf16_length(), 4u);
}

TEST(TextInputUndo, TypingRunsAndTheirEnds) {
    struct Step {
        const char* type;  // typed one character at a time, 10 ms apart
        std::chrono::milliseconds pause_before;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<const char*> after_each_undo;
    };
    // type adds 10 ms of its own before the character, so a pause of 740 ms makes the full 750 and
    // 739 ms stops one short. In "ab cd" the space splits the typing into three steps, undone as
    // "cd", the space and "ab".
    const Case cases[] = {
        {"quick typing is one step", {{"abc", 0ms}}, {""}},
        {"a pause of 750 ms opens a step", {{"ab", 0ms}, {"c", 740ms}}, {"ab", ""}},
        {"a shorter pause does not", {{"ab", 0ms}, {"c", 739ms}}, {""}},
        {"white space is a step of its own", {{"ab cd", 0ms}}, {"ab ", "ab", ""}},
        {"line breaks too", {{"a\n\nb", 0ms}}, {"a\n\n", "a\n", "a", ""}},
    };
    for (const auto& c : cases) {
        TextState s;
        RecordingHost host;
        for (const auto& step : c.steps) {
            host.advance(step.pause_before);
            type(s, host, step.type);
        }
        for (const char* expected : c.after_each_undo) {
            s.restore_edit(false, host);
            EXPECT_EQ(s.text(), expected) << c.name;
        }
        // A further undo on an empty history must not even report a change.
        const int changed = host.changed;
        s.restore_edit(false, host);  // nothing left
        EXPECT_EQ(host.changed, changed) << c.name;
    }
}

// "x" replaces the selected "el" as a step of its own, and "yz" forms the next. The first undo
// therefore gives "hxlo", and the second restores the selection along with its direction.
TEST(TextInputUndo, UndoAndRedoRestoreTextAndSelection) {
    TextState s;
    RecordingHost host;
    s.set_text("hello", host);
    s.selected_range = {1, 3};
    s.selection_reversed = true;
    type(s, host, "xyz");
    EXPECT_EQ(s.text(), "hxyzlo");
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "hxlo");  // "y" opened a run: the replacing edit closed the previous
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "hello");
    EXPECT_EQ(s.selected_range, (ByteRange{1, 3}));
    EXPECT_TRUE(s.selection_reversed);
    s.restore_edit(true, host);
    s.restore_edit(true, host);
    EXPECT_EQ(s.text(), "hxyzlo");
    EXPECT_EQ(s.selected_range, (ByteRange{4, 4}));

    // A recorded edit after an undo makes redo impossible.
    s.restore_edit(false, host);
    type(s, host, "!");
    s.restore_edit(true, host);
    EXPECT_EQ(s.text(), "hx!lo");
}

// The stored layout describes text that undo has just changed, so it is dropped, while the bounds
// stay. Neither time nor caret position parts "c" from "ab" after the redo, so the undo itself
// must have ended the run; otherwise the last undo would empty the field.
TEST(TextInputUndo, UndoClosesTheTypingRunAndDropsTheStoredLayout) {
    TextState s;
    RecordingHost host;
    type(s, host, "ab");
    s.store_frame(input_test::monospace_layout("ab", 10), {{0, 0}, {100, 20}}, 0);
    s.restore_edit(false, host);
    EXPECT_FALSE(s.last_layout);
    EXPECT_TRUE(s.last_bounds);
    s.restore_edit(true, host);  // the caret is back where the run ended, 0 ms later
    type(s, host, "c", 0ms);
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "ab");
}

// The text is one byte over 2 MiB. The edit still takes effect, but no step is stored, so undo
// leaves the "b" in place.
TEST(TextInputUndo, AnEditOfTextLongerThanTheBudgetKeepsNoStep) {
    TextState s;
    RecordingHost host;
    s.set_text(std::string(2 * 1024 * 1024 + 1, 'a'), host);
    type(s, host, "b");
    EXPECT_TRUE(s.history.undo.empty());
    s.restore_edit(false, host);
    EXPECT_EQ(s.text().back(), 'b');
}

// A space is a step of its own, so 101 spaces make 101 steps. The oldest is dropped, and after 100
// undos the first space remains.
TEST(TextInputUndo, OnlyTheLastHundredStepsCanBeUndone) {
    TextState s;
    RecordingHost host;
    for (int i = 0; i < 101; ++i) type(s, host, " ");
    int undone = 0;
    while (!s.history.undo.empty()) s.restore_edit(false, host), ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(s.text(), " ");
}
