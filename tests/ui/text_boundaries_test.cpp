#include "ui/text_boundaries.h"

#include <gtest/gtest.h>

TEST(TextBoundaries, GraphemeClustersInBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> boundaries;
    };
    const Case cases[] = {
        {"empty", "", {0}},
        {"ascii", "ab", {0, 1, 2}},
        {"combining mark", "e\xCC\x81x", {0, 3, 4}},
        {"flag pair", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9", {0, 8, 12}},
        {"cr lf", "a\r\nb", {0, 1, 3, 4}},
        {"zwj family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x", {0, 11, 12}},
        {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0, 8}},
        {"broken bytes count alone",
         "a\xFF"
         "b",
         {0, 1, 2, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::grapheme_boundaries(c.text), c.boundaries) << c.name;
}

TEST(TextBoundaries, WordSegmentsInBytes) {
    using S = ui::WordSegment;
    struct Case {
        std::string text;
        std::vector<S> segments;
    };
    const Case cases[] = {
        {"", {}},
        {"hello   world", {{0, 5, true}, {5, 8, false}, {8, 13, true}}},
        {"foo --- bar",
         {{0, 3, true},
          {3, 4, false},
          {4, 5, false},
          {5, 6, false},
          {6, 7, false},
          {7, 8, false},
          {8, 11, true}}},
        {"r\xC3\xA9sum\xC3\xA9 42", {{0, 8, true}, {8, 9, false}, {9, 11, true}}},
        {"can't", {{0, 5, true}}},
        {"\xF0\x9F\x98\x80!", {{0, 4, false}, {4, 5, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::word_segments(c.text), c.segments) << c.text;
}
