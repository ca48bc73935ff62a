/*
 * Checks how the caret moves and what deletion removes, from the boundary functions up to the
 * keyboard handlers. The first tests pin down grapheme and word edges on plain strings; the
 * handler tables then run TextState methods through member pointers and compare selection,
 * direction and notices. Vertical motion depends on the wrapped rows of the last stored layout, so
 * those tests build their state with drawn_input instead of with_text. Offsets are bytes
 * throughout.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "input/editing/boundaries.h"
#include "input/text_state.h"

using input::ByteRange;
using input::TextState;
using input_test::RecordingHost;

namespace {

// e + combining acute (3 bytes), flag of two regional indicators (8 bytes), CR LF, family emoji
// joined by ZWJ (man ZWJ woman ZWJ girl: 4+3+4+3+4 = 18 bytes), thumbs up with a skin tone (8).
const std::string kClusters =
    "e\xCC\x81"
    "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
    "\r\n"
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
    "x";

// Builds a state that has never been drawn. The selection is set after the text because set_text
// moves the caret itself. The host used here is discarded, so a test's own host counts just what
// the handler does.
TextState with_text(const std::string& text, ByteRange selection, bool reversed = false) {
    TextState s;
    RecordingHost host;
    s.set_text(text, host);
    s.selected_range = selection;
    s.selection_reversed = reversed;
    return s;
}

}  // namespace

TEST(GraphemeBoundaries, StepOverWholeClusters) {
    // Running sums of the cluster sizes: 3, 8, 2, 18, 8 and 1 bytes. Stepping by code point would
    // stop inside the flag, the family or the skin tone.
    const std::vector<size_t> starts = {0, 3, 11, 13, 31, 39, 40};
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        EXPECT_EQ(input::editing::next_grapheme(kClusters, starts[k]), starts[k + 1]) << k;
        EXPECT_EQ(input::editing::previous_grapheme(kClusters, starts[k + 1]), starts[k]) << k;
    }
    // At either end of the text the offset stays where it is.
    EXPECT_EQ(input::editing::next_grapheme(kClusters, 40), 40u);
    EXPECT_EQ(input::editing::previous_grapheme(kClusters, 0), 0u);
    EXPECT_EQ(input::editing::next_grapheme(kClusters, 12), 13u);  // from inside CR LF
}

TEST(WordEdges, JumpWordsAndSkipEverythingElse) {
    struct Case {
        const char* text;
        size_t from;
        bool forward;
        size_t to;
    };
    const Case cases[] = {
        {"hello world", 2, true, 5},
        {"hello world", 5, true, 11},
        {"hello world", 11, false, 6},
        {"hello world", 8, false, 6},
        {"foo --- bar", 3, true, 11},
        {"   x", 3, false, 0},
        {"abc ... !!", 3, true, 10},
        {"... abc", 3, false, 0},
        {"", 0, true, 0},
        {"", 0, false, 0},
        {"one\n\ntwo", 3, true, 8},
        {"one\n\ntwo", 5, false, 0},
        {"r\xC3\xA9sum\xC3\xA9 42", 0, true, 8},
        {"r\xC3\xA9sum\xC3\xA9 42", 11, false, 9},
        {"can't stop", 0, true, 5},
    };
    for (const auto& c : cases) {
        // Forward stops at the end of the next word, backward at the start of the previous one.
        // Spaces, punctuation and line feeds are skipped together: from 3 in "foo --- bar" the
        // jump goes to 11. If no word is left, the result is the end or the start of the text, as
        // in "abc ... !!", which gives 10. Accented letters and the apostrophe in "can't" belong
        // to the word.
        EXPECT_EQ(input::editing::word_edge(c.text, c.from, c.forward), c.to)
            << c.text << " from " << c.from << (c.forward ? " forward" : " backward");
    }
}

TEST(KeyboardMotion, HandlersMoveAndSelect) {
    using Handler = void (TextState::*)(input::Host&);
    struct Case {
        const char* name;
        const char* text;
        ByteRange selection;
        bool reversed;
        Handler handler;
        ByteRange result;
        bool result_reversed;
    };
    // Ranges stay ordered, and the reversed flag says that the start is the moving end. Selecting
    // left from {2, 5} therefore gives {2, 4}, while from a caret at 3 it gives {2, 3} reversed.
    // Returning exactly to the anchor leaves the flag as it was; it flips once the moving end
    // passes the anchor. For {8, 9}, the moving end 9 jumps to 6, anchor 8 becomes the end and the
    // result is {6, 8} reversed.
    const Case cases[] = {
        {"left collapses to the start", "hello", {2, 5}, false, &TextState::left, {2, 2}, false},
        {"right collapses to the end", "hello", {2, 5}, false, &TextState::right, {5, 5}, false},
        {"left at 0", "hello", {0, 0}, false, &TextState::left, {0, 0}, false},
        {"select left from a range",
         "hello",
         {2, 5},
         false,
         &TextState::select_left,
         {2, 4},
         false},
        {"select left from a caret", "hello", {3, 3}, false, &TextState::select_left, {2, 3}, true},
        {"select right back to the anchor",
         "hello",
         {2, 3},
         true,
         &TextState::select_right,
         {3, 3},
         true},
        {"select right past the anchor",
         "hello",
         {3, 3},
         true,
         &TextState::select_right,
         {3, 4},
         false},
        {"word left from the caret end",
         "hello world",
         {0, 5},
         false,
         &TextState::word_left,
         {0, 0},
         false},
        {"select word right",
         "hello world",
         {0, 2},
         false,
         &TextState::select_word_right,
         {0, 5},
         false},
        {"select word left crosses the anchor",
         "hello world",
         {8, 9},
         false,
         &TextState::select_word_left,
         {6, 8},
         true},
        {"home goes to the start of the text",
         "ab\ncd\nef",
         {7, 7},
         false,
         &TextState::home,
         {0, 0},
         false},
        {"end goes to the end of the text",
         "ab\ncd\nef",
         {1, 1},
         false,
         &TextState::end,
         {8, 8},
         false},
    };
    for (const auto& c : cases) {
        TextState s = with_text(c.text, c.selection, c.reversed);
        RecordingHost host;
        // A time is set first, so finding it empty afterwards proves that the handler cleared it.
        // This and the single notice hold even for "left at 0", where the caret doesn't move.
        s.history.last_time = host.now();
        (s.*c.handler)(host);
        EXPECT_EQ(s.selected_range, c.result) << c.name;
        EXPECT_EQ(s.selection_reversed, c.result_reversed) << c.name;
        EXPECT_EQ(host.selection_notices, 1) << c.name;
        EXPECT_FALSE(s.history.last_time) << c.name;  // typing afterwards opens a new step
    }
}

TEST(KeyboardMotion, DeletingHandlers) {
    using Handler = void (TextState::*)(input::Host&);
    struct Case {
        const char* name;
        std::string text;
        ByteRange selection;
        Handler handler;
        std::string result;  // empty with changed = false: nothing happened
        size_t caret;
        bool changed;
    };
    // A selection is removed as it is. A bare caret first reaches to the neighbouring grapheme or
    // word edge: from 8 in "hello world" the word edge to the left is 6, so "wo" goes and the
    // caret lands on 6. If the reach is empty, there is no notice and no undo step.
    const Case cases[] = {
        {"backspace a combining accent", "ae\xCC\x81", {4, 4}, &TextState::backspace, "a", 1, true},
        {"backspace a flag",
         "a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
         {9, 9},
         &TextState::backspace,
         "a",
         1,
         true},
        {"backspace at 0", "abc", {0, 0}, &TextState::backspace, "abc", 0, false},
        {"delete at the end", "abc", {3, 3}, &TextState::delete_forward, "abc", 3, false},
        {"delete a grapheme", "e\xCC\x81x", {0, 0}, &TextState::delete_forward, "x", 0, true},
        {"backspace a selection", "abcdef", {1, 4}, &TextState::backspace, "aef", 1, true},
        {"delete word left",
         "hello world",
         {8, 8},
         &TextState::delete_word_left,
         "hello rld",
         6,
         true},
        {"delete word right",
         "hello world",
         {5, 5},
         &TextState::delete_word_right,
         "hello",
         5,
         true},
        {"delete word left with nothing",
         "  ",
         {0, 0},
         &TextState::delete_word_left,
         "  ",
         0,
         false},
    };
    for (const auto& c : cases) {
        TextState s = with_text(c.text, c.selection);
        RecordingHost host;
        (s.*c.handler)(host);
        EXPECT_EQ(s.text(), c.result) << c.name;
        EXPECT_EQ(s.cursor_offset(), c.caret) << c.name;
        EXPECT_EQ(host.changed, c.changed ? 1 : 0) << c.name;
        // set_text adds no step of its own, so the count comes from the handler alone.
        EXPECT_EQ(s.history.undo.size(), c.changed ? 1u : 0u) << c.name;  // each its own step
    }
}

TEST(KeyboardMotion, VerticalMotionReadsTheLastDrawing) {
    // "abcdefghij" wraps after 4 columns: rows "abcd", "efgh", "ij"; then a second hard line.
    const std::string text = "abcdefghij\nxy";
    struct Case {
        size_t caret;
        float direction;
        size_t result;
    };
    // The column is kept by x position. Caret 6 is column 2 of "efgh", and column 2 of "ij" is its
    // end, 10. Caret 9 is column 1 of "ij"; the second hard line starts at 11, so the result is
    // 12.
    const Case cases[] = {
        {1, -1, 0},   // first visual line: to the start
        {1, 1, 5},    // same column on the next row
        {6, 1, 10},   // "ij" is shorter: its end
        {9, 1, 12},   // across the hard line break
        {12, -1, 9},  // and back
        {12, 1, 13},  // last visual line: to the end
    };
    for (const auto& c : cases) {
        TextState s = input_test::drawn_input(text, 4);
        s.selected_range = {c.caret, c.caret};
        EXPECT_EQ(s.vertical(c.direction), c.result) << c.caret << " " << c.direction;
    }
    TextState fresh = with_text(text, {3, 3});
    EXPECT_EQ(fresh.vertical(1), std::nullopt);  // never drawn

    // A layout of older, longer text still gives an offset inside the content.
    TextState stale = input_test::drawn_input("abcdefghij\nxy", 4);
    RecordingHost host;
    stale.set_text("\xC3\xA9\xC3\xA9", host);
    // Rows of three make the second row start at offset 3, so moving down from 0 lands inside a
    // two-byte character and has to be moved back to its start.
    stale.store_frame(input_test::monospace_layout("abcdefghij\nxy", 3), {{0, 0}, {30, 100}}, 0);
    stale.selected_range = {0, 0};
    EXPECT_EQ(stale.vertical(1), 2u);  // 3 falls inside the second character
}

TEST(KeyboardMotion, SingleLineFieldsPassUpDownAndNewlineOn) {
    TextState s = input_test::drawn_input("abcdefgh", 4);
    s.single_line = true;
    s.selected_range = {2, 2};
    RecordingHost host;
    s.up(host);
    s.down(host);
    s.newline(host);
    // A single-line field hands these keys on to its surroundings and keeps text and caret as they
    // were, although the layout here has two rows.
    EXPECT_EQ(host.propagated, 3);
    EXPECT_EQ(s.text(), "abcdefgh");
    EXPECT_EQ(s.selected_range, (ByteRange{2, 2}));
    // The caret is on the first row, so the moving end goes to 0 and the anchor stays at 2.
    s.select_up(host);  // still selects
    EXPECT_EQ(s.selected_range, (ByteRange{0, 2}));
    EXPECT_TRUE(s.selection_reversed);

    TextState multi = input_test::drawn_input("ab", 4);
    multi.newline(host);
    EXPECT_EQ(multi.text(), "ab\n");
    // Submitting just notifies the host; the text stays until someone else clears it.
    multi.submit(host);
    EXPECT_EQ(host.submitted, 1);
    EXPECT_EQ(multi.text(), "ab\n");
}
