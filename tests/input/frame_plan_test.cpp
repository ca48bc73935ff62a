/*
 * Feeds hand-set TextState values and monospaced layouts to the drawing functions and compares the
 * results with numbers worked out on paper. display_of picks the text and its underlining;
 * plan_frame turns a state, a layout and bounds into a scroll offset, a text origin and either
 * selection rectangles or a caret. The expected geometry follows from the fixture, where a byte is
 * 10 px wide, a row is 20 px high and rows wrap at the given column count.
 */
#include "input/frame_plan.h"

#include <gtest/gtest.h>

#include "fixtures.h"

using input::ByteRange;
using input::RunSpan;
using input::TextState;
using input_test::RecordingHost;

TEST(TextDisplay, ThePlaceholderShowsWhileEmptyAndTheCompositionIsUnderlined) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<ByteRange> marked;
        const char* shown;
        std::vector<RunSpan> runs;
    };
    const Case cases[] = {
        {"placeholder", "", std::nullopt, "Message", {{0, 7, false}}},
        {"plain", "hello", std::nullopt, "hello", {{0, 5, false}}},
        {"composing inside",
         "hello",
         ByteRange{1, 3},
         "hello",
         {{0, 1, false}, {1, 3, true}, {3, 5, false}}},
        {"composing at the start",
         "hello",
         ByteRange{0, 2},
         "hello",
         {{0, 2, true}, {2, 5, false}}},
        {"composing everything", "hello", ByteRange{0, 5}, "hello", {{0, 5, true}}},
    };
    for (const auto& c : cases) {
        TextState s("Message");
        RecordingHost host;
        s.set_text(c.text, host);
        s.marked_range = c.marked;
        // A run is {start, end, underlined} in bytes. The marked range cuts the text into before,
        // inside and after, and an empty part yields no run, so marking {0, 2} of "hello" gives
        // two runs rather than three.
        const auto d = input::display_of(s);
        EXPECT_EQ(*d.text, c.shown) << c.name;
        EXPECT_EQ(d.placeholder, std::string(c.text).empty()) << c.name;
        EXPECT_EQ(d.runs, c.runs) << c.name;
    }
    TextState blank;
    EXPECT_TRUE(input::display_of(blank).runs.empty());
}

TEST(TextFrame, GrowsFromOneToFiveLines) {
    for (size_t lines : {0, 1, 3, 5, 7, 100}) {
        EXPECT_EQ(input::input_height(lines, 20), 20.0f * std::clamp<size_t>(lines, 1, 5)) << lines;
    }
}

TEST(TextFrame, ScrollsTheCaretsLineIntoView) {
    // 28 characters in rows of 4: seven visual lines of 20 px in an input 100 px high.
    const std::string text(28, 'x');
    const ui::Bounds bounds{{10, 10}, {40, 100}};
    struct Case {
        const char* name;
        size_t caret;
        float scroll_before, scroll_after;
    };
    const Case cases[] = {
        {"the last line goes to the bottom", 28, 0, 40},
        {"the first line goes to the top", 0, 40, 0},
        {"a visible line stays", 9, 20, 20},
        {"never past the end", 28, 500, 40},
        {"never below zero", 0, -30, 0},
    };
    for (const auto& c : cases) {
        TextState s = input_test::drawn_input(text, 4, bounds);
        s.selected_range = {c.caret, c.caret};
        s.scroll_offset = c.scroll_before;
        // Caret 28 ends a full row, so it stays on row 6 at 120 to 140 px and the scroll becomes
        // 140 - 100 = 40. Caret 9 is on row 2 at 40 to 60 px, already inside the window from 20 to
        // 120.
        const auto plan = input::plan_frame(s, *s.last_layout, bounds, 1);
        EXPECT_EQ(plan.scroll, c.scroll_after) << c.name;
        EXPECT_EQ(plan.text_origin, (ui::Point{10, 10 - c.scroll_after})) << c.name;
        ASSERT_TRUE(plan.caret) << c.name;
    }
}

TEST(TextFrame, PaintsTheSelectionRowByRowAndTheCaretWithoutOne) {
    const ui::Bounds bounds{{100, 0}, {40, 100}};
    TextState s = input_test::drawn_input("abcdefghijkl", 4, bounds);  // rows of four
    s.selected_range = {2, 10};
    auto plan = input::plan_frame(s, *s.last_layout, bounds, 1);
    EXPECT_FALSE(plan.caret);
    // Bytes 2 to 10 take columns 2 to 4 of the first row, the whole second row and columns 0 to 2
    // of the third.
    EXPECT_EQ(plan.selection,
              (std::vector<ui::Bounds>{
                  {{120, 0}, {20, 20}}, {{100, 20}, {40, 20}}, {{100, 40}, {20, 20}}}));
    s.selected_range = {5, 7};
    plan = input::plan_frame(s, *s.last_layout, bounds, 1);
    EXPECT_EQ(plan.selection, (std::vector<ui::Bounds>{{{110, 20}, {20, 20}}}));

    s.selected_range = {6, 6};
    plan = input::plan_frame(s, *s.last_layout, bounds, 1.5f);
    EXPECT_TRUE(plan.selection.empty());
    EXPECT_EQ(plan.caret, (ui::Bounds{{120, 20}, {3, 20}}));  // 2 px at zoom 1.5

    TextState blank;
    // The layout holds the placeholder while the content is empty, so the caret belongs before the
    // placeholder's first character.
    plan = input::plan_frame(blank, input_test::monospace_layout("Placeholder", 40), bounds, 1);
    EXPECT_EQ(plan.caret, (ui::Bounds{{100, 0}, {2, 20}}));
}

TEST(TextFrame, AskForAnotherFrameWhenTheLineCountChanges) {
    // Wraps are (len - 1) / 4: 8 and 7 bytes both give one wrap, 9 bytes give two.
    const auto two = input_test::monospace_layout("abcdefgh", 4);
    const auto also_two = input_test::monospace_layout("abcdefg", 4);
    const auto three = input_test::monospace_layout("abcdefghi", 4);
    EXPECT_TRUE(input::line_count_changed(std::nullopt, two));
    EXPECT_FALSE(input::line_count_changed(two, also_two));
    EXPECT_TRUE(input::line_count_changed(two, three));
}
