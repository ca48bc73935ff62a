/*
 * Drives TextState the way an input method and a mouse do, and checks text, selection, marked
 * range and host notices. Input method ranges count UTF-16 units while the state stores byte
 * offsets, so many cases use characters whose two lengths differ. Geometry and hit testing read
 * the layout and bounds kept by store_frame, which therefore has to run before positions mean
 * anything. Pointer tests go through press, move and release, which share the selection, its
 * direction and the is_selecting flag.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "input/text_state.h"

using input::ByteRange;
using input::TextState;
using input::Utf16Range;
using input_test::RecordingHost;

namespace {

const char* kNi = "\xE4\xBD\xA0";   // 你, 3 bytes, 1 unit
const char* kHao = "\xE5\xA5\xBD";  // 好

}  // namespace

TEST(Composition, MarksTheComposedTextAndPlacesTheSelection) {
    struct Case {
        const char* name;
        std::optional<Utf16Range> select;
        ByteRange selection;
    };
    const Case cases[] = {
        {"caret after the text", std::nullopt, {7, 7}},
        {"range inside the text", Utf16Range{0, 1}, {1, 4}},
        {"range past its end is clamped", Utf16Range{1, 9}, {4, 7}},
    };
    for (const auto& c : cases) {
        TextState s;
        RecordingHost host;
        s.set_text("ab", host);
        s.selected_range = {1, 1};
        // Six bytes go in at caret 1, so the mark is bytes 1 to 7 but units 1 to 3. The selection
        // to place counts units from the start of the composed text: {0, 1} covers the first
        // character, bytes 1 to 4, and {1, 9} is cut to {1, 2}, bytes 4 to 7.
        s.replace_and_mark_text_in_range(std::nullopt, std::string(kNi) + kHao, c.select, host);
        EXPECT_EQ(s.text(), std::string("a") + kNi + kHao + "b") << c.name;
        EXPECT_EQ(s.marked_range, (ByteRange{1, 7})) << c.name;
        EXPECT_EQ(s.marked_text_range(), (Utf16Range{1, 3})) << c.name;
        EXPECT_EQ(s.selected_range, c.selection) << c.name;
    }
}

TEST(Composition, IsOneUndoStepWithItsCommit) {
    TextState s;
    RecordingHost host;
    s.set_text("x", host);
    s.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, host);
    // With no range given, the text under composition is replaced. Inserting at the caret instead
    // would leave "xnni".
    s.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, host);
    s.replace_and_mark_text_in_range(std::nullopt, kNi, std::nullopt, host);
    s.replace_text_in_range(std::nullopt, std::string(kNi) + kHao, host);  // the commit
    EXPECT_EQ(s.text(), std::string("x") + kNi + kHao);
    EXPECT_FALSE(s.marked_range);
    // One notice from set_text, three from composing and one from the commit.
    EXPECT_EQ(host.changed, 5);
    s.restore_edit(false, host);
    EXPECT_EQ(s.text(), "x");
    // Nothing is left after a single undo, so the composing calls and the commit shared one step
    // and set_text recorded none.
    EXPECT_TRUE(s.history.undo.empty());
}

TEST(Composition, EndsByUnmarkingOrByEmptyText) {
    TextState s;
    RecordingHost host;
    s.replace_and_mark_text_in_range(std::nullopt, "ka", std::nullopt, host);
    const int changed = host.changed;
    s.unmark_text(host);
    EXPECT_EQ(s.text(), "ka");
    EXPECT_FALSE(s.marked_range);
    EXPECT_EQ(host.changed, changed + 1);  // although the text is the same

    s.replace_and_mark_text_in_range(std::nullopt, "x", std::nullopt, host);
    // Empty text replaces the marked "x" and leaves no mark behind, which is how a composition is
    // cancelled; the earlier "ka" is no longer marked and survives.
    s.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, host);
    EXPECT_EQ(s.text(), "ka");
    EXPECT_FALSE(s.marked_range);
}

TEST(InputMethod, ReadsAndSetsRangesInUtf16) {
    TextState s;
    RecordingHost host;
    s.set_text(
        "a\xF0\x9F\x98\x80"
        "b",
        host);  // a, U+1F600, b
    Utf16Range adjusted;
    // The text is four units long and the emoji takes units 1 and 2. A start of 2 would split the
    // surrogate pair, so it moves on to 3, and the end is cut from 9 to 4. The range really used
    // comes back through the second argument.
    EXPECT_EQ(s.text_for_range({2, 9}, &adjusted), "b");  // starts inside the emoji
    EXPECT_EQ(adjusted, (Utf16Range{3, 4}));
    EXPECT_EQ(s.text_for_range({0, 3}, &adjusted), "a\xF0\x9F\x98\x80");

    // Set the time and the direction beforehand, so that the checks below can see the call clear
    // both.
    s.history.last_time = host.now();
    s.selection_reversed = true;
    s.set_selected_text_range({1, 3}, host);
    // Units 1 to 3 are the emoji, which is four bytes long.
    EXPECT_EQ(s.selected_range, (ByteRange{1, 5}));
    EXPECT_FALSE(s.selection_reversed);
    EXPECT_FALSE(s.history.last_time);
    EXPECT_EQ(s.selected_text_range(), (input::Utf16Selection{{1, 3}, false}));
    EXPECT_EQ(host.changed, 1);  // no event for a selection
}

TEST(InputMethod, GeometryComesFromTheLastDrawingOfTheSameText) {
    const ui::Bounds element{{100, 50}, {40, 100}};
    TextState s = input_test::drawn_input("abcdefgh", 4, element);  // rows "abcd", "efgh"
    s.scroll_offset = 5;
    // Left is 100 + 1 * 10, top is 50 less the scroll of 5, and the width is two characters.
    EXPECT_EQ(s.bounds_for_range({1, 3}, element), (ui::Bounds{{110, 45}, {20, 20}}));
    // A range that runs over several rows has no single box; the answer is a zero-width one at its
    // start.
    EXPECT_EQ(s.bounds_for_range({1, 6}, element), (ui::Bounds{{110, 45}, {0, 20}}));
    EXPECT_EQ(s.selection_bounds_for_range({5, 6}, element).size(), 1u);
    EXPECT_EQ(s.character_index_for_point({121, 50}), 2u);
    // The scroll is added back: 70 - 50 + 5 = 25 px is on the second row, and 12 px across is
    // nearest to column 1, giving 4 + 1 = 5.
    EXPECT_EQ(s.character_index_for_point({112, 70}), 5u);
    EXPECT_EQ(s.character_index_for_point({140, 60}), std::nullopt);   // right edge
    EXPECT_EQ(s.character_index_for_point({120, 150}), std::nullopt);  // bottom edge
    EXPECT_EQ(s.character_index_for_point({99, 60}), std::nullopt);

    RecordingHost host;
    // The text now differs from the one the layout was made for, so these queries give no answer
    // rather than a wrong position until store_frame brings a matching layout.
    s.replace_text_in_range(std::nullopt, "!", host);  // not drawn yet
    EXPECT_EQ(s.bounds_for_range({1, 3}, element), std::nullopt);
    EXPECT_TRUE(s.selection_bounds_for_range({1, 3}, element).empty());
    EXPECT_EQ(s.character_index_for_point({121, 50}), std::nullopt);
    s.store_frame(input_test::monospace_layout(s.text(), 4), element, 0);
    EXPECT_EQ(s.character_index_for_point({121, 50}), 2u);
}

TEST(Pointer, ClicksPlaceTheCaretAndSelect) {
    const ui::Bounds element{{100, 50}, {200, 60}};
    struct Case {
        const char* name;
        ui::Point at;
        int clicks;
        bool shift;
        ByteRange result;
        bool reversed;
    };
    // "hello   world" in one row of 20 columns; the caret starts at 4.
    const Case cases[] = {
        {"click", {121, 55}, 1, false, {2, 2}, false},
        {"above the text", {121, 10}, 1, false, {0, 0}, false},
        {"below the last line", {121, 200}, 1, false, {13, 13}, false},
        {"left of the input maps onto the line", {20, 55}, 1, false, {0, 0}, false},
        {"double click on a word", {121, 55}, 2, false, {0, 5}, false},
        {"double click on the spaces", {161, 55}, 2, false, {5, 8}, false},
        {"double click between segments", {180, 55}, 2, false, {8, 13}, false},
        {"double click at the end", {280, 55}, 2, false, {13, 13}, false},
        {"triple click", {121, 55}, 3, false, {0, 13}, false},
        {"shift-click before the caret", {121, 55}, 1, true, {2, 4}, true},
        {"shift-click after it", {181, 55}, 1, true, {4, 8}, false},
    };
    for (const auto& c : cases) {
        TextState s = input_test::drawn_input("hello   world", 20, element);
        s.selected_range = {4, 4};
        RecordingHost host;
        // Points above the text go to 0 and points below the last line to 13, whatever their x. At
        // x 180 the offset is 8, the border between spaces and "world", and a double click takes
        // the segment that follows; at the very end none follows, so the selection stays empty.
        // With shift, the old caret at 4 is the anchor.
        s.on_mouse_down(c.at, c.clicks, c.shift, host);
        EXPECT_EQ(s.selected_range, c.result) << c.name;
        EXPECT_EQ(s.selection_reversed, c.reversed) << c.name;
        EXPECT_TRUE(s.is_selecting) << c.name;
        EXPECT_EQ(host.keyboards, 1) << c.name;
    }

    TextState blank;
    // Bounds without a layout: a click still has to work and puts the caret at 0.
    blank.last_bounds = element;
    RecordingHost host;
    blank.on_mouse_down({150, 55}, 1, false, host);
    EXPECT_EQ(blank.selected_range, (ByteRange{0, 0}));
}

TEST(Pointer, ShiftClickSwapsTheEndsBackAcrossTheAnchor) {
    TextState s = input_test::drawn_input("hello world", 20, {{0, 0}, {200, 20}});
    s.selected_range = {4, 4};
    RecordingHost host;
    s.on_mouse_down({20, 5}, 1, true, host);
    EXPECT_EQ(s.selected_range, (ByteRange{2, 4}));
    EXPECT_TRUE(s.selection_reversed);
    // The anchor stays at 4 through both clicks. Before this one it is the end of {2, 4},
    // afterwards the start of {4, 8}, so the direction flag has to flip with it.
    s.on_mouse_down({80, 5}, 1, true, host);
    EXPECT_EQ(s.selected_range, (ByteRange{4, 8}));
    EXPECT_FALSE(s.selection_reversed);
}

TEST(Pointer, DragSelectsUntilTheButtonGoesUpAnywhere) {
    TextState s = input_test::drawn_input("hello world", 20, {{0, 0}, {200, 20}});
    RecordingHost host;
    s.on_mouse_down({20, 5}, 1, false, host);
    s.on_mouse_move({60, 5}, host);
    EXPECT_EQ(s.selected_range, (ByteRange{2, 6}));
    s.on_mouse_move({500, 5}, host);  // out of the input, onto the same line
    EXPECT_EQ(s.selected_range, (ByteRange{2, 11}));
    // The release takes no position, so it ends the drag wherever it happens; the move after it
    // must change nothing.
    s.on_mouse_up();  // released outside
    s.on_mouse_move({30, 5}, host);
    EXPECT_EQ(s.selected_range, (ByteRange{2, 11}));
}

TEST(Pointer, AStaleLayoutNeverPutsTheCaretInsideACharacter) {
    TextState s = input_test::drawn_input("abcdef", 20, {{0, 0}, {200, 20}});
    RecordingHost host;
    s.set_text("\xC3\xA9\xC3\xA9", host);  // drops the stored layout and bounds
    // Unlike the input method queries, a click uses a layout even when its text is not the current
    // one. The content is four bytes with characters at 0 and 2, while the layout offers offsets
    // up to 6, so each hit is cut to the length and moved back to a character start.
    s.store_frame(input_test::monospace_layout("abcdef", 20), {{0, 0}, {200, 20}}, 0);
    s.on_mouse_down({30, 5}, 1, false, host);  // column 3: inside the second character
    EXPECT_EQ(s.selected_range, (ByteRange{2, 2}));
    s.on_mouse_down({55, 5}, 1, false, host);  // past the end of the content
    EXPECT_EQ(s.selected_range, (ByteRange{4, 4}));
}
