#include "ui/text_boundaries.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct GraphemeCase {
    const char* name;
    std::string text;
    std::vector<size_t> boundaries;
};

const GraphemeCase kGraphemeCases[] = {
    {"empty", "", {0}},
    {"ascii", "ab", {0, 1, 2}},
    {"combining acute", "e\xCC\x81x", {0, 3, 4}},
    {"flag pair and a lone indicator",
     "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9",
     {0, 8, 12}},
    {"cr lf, a lone cr", "a\r\nb\r\r\n", {0, 1, 3, 4, 5, 7}},
    {"zwj family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x", {0, 11, 12}},
    {"rainbow flag", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88", {0, 14}},
    {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0, 8}},
    // U+0915 U+0903: a spacing mark stays with its letter.
    {"spacing mark", "\xE0\xA4\x95\xE0\xA4\x83", {0, 6}},
    // U+0939 U+093F U+0928 U+094D U+0926 U+0940: a letter with its vowel sign; a virama joins
    // the letters on both sides into one conjunct.
    {"devanagari",
     "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
     {0, 6, 18}},
    // U+0600 (a prepended number sign) U+0661.
    {"prepend", "\xD8\x80\xD9\xA1", {0, 4}},
    // U+1100 U+1161 U+11A8 (L V T), U+AC00 U+11A8 (LV T), U+D55C (LVT).
    {"hangul",
     "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8\xEA\xB0\x80\xE1\x86\xA8\xED\x95\x9C",
     {0, 9, 15, 18}},
    // U+0E01 U+0E33 (sara am is a spacing mark), U+0E44 U+0E17 U+0E22.
    {"thai", "\xE0\xB8\x81\xE0\xB8\xB3\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", {0, 6, 9, 12, 15}},
    {"broken bytes count alone",
     "a\xFF"
     "b",
     {0, 1, 2, 3}},
    // A cut sequence is two characters, not one; a mark after a bad byte doesn't join it.
    {"cut sequence", "\xE2\x82x", {0, 1, 2, 3}},
    {"mark after a bad byte", "\xFF\xCC\x81", {0, 1, 3}},
};

}  // namespace

TEST(TextBoundaries, GraphemeClustersInBytes) {
    for (const auto& c : kGraphemeCases) {
        EXPECT_EQ(ui::grapheme_boundaries(c.text), c.boundaries) << c.name;
    }
}

// The step operations answer the neighbours in the full list from every offset, including
// offsets inside a character and on bad bytes.
TEST(TextBoundaries, StepsAgreeWithTheFullList) {
    std::vector<std::string> texts;
    for (const auto& c : kGraphemeCases) texts.push_back(c.text);
    const std::string pieces[] = {"a",
                                  " ",
                                  "\r",
                                  "\n",
                                  "\xCC\x81",
                                  "\xE2\x80\x8D",
                                  "\xF0\x9F\x87\xAB",
                                  "\xF0\x9F\x91\xA8",
                                  "\xE0\xA4\x83",
                                  "\xD8\x80",
                                  "\xE1\x84\x80",
                                  "\xE1\x85\xA1",
                                  "\xFF",
                                  "\xE2\x82"};
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        std::string t;
        const int parts = static_cast<int>(random() % 12);
        for (int k = 0; k < parts; ++k) t += pieces[random() % std::size(pieces)];
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const std::vector<size_t> all = ui::grapheme_boundaries(t);
        for (size_t o = 0; o <= t.size(); ++o) {
            size_t next = t.size(), previous = 0;
            for (size_t b : all) {
                if (b > o) {
                    next = b;
                    break;
                }
            }
            for (size_t b : all) {
                if (b < o) previous = b;
            }
            EXPECT_EQ(ui::next_grapheme_boundary(t, o), next) << testing::PrintToString(t) << o;
            EXPECT_EQ(ui::previous_grapheme_boundary(t, o), previous)
                << testing::PrintToString(t) << o;
        }
    }
}

TEST(TextBoundaries, WordSegmentsInBytes) {
    using S = ui::WordSegment;
    struct Case {
        const char* name;
        std::string text;
        std::vector<S> segments;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"spaces stay together", "hello   world", {{0, 5, true}, {5, 8, false}, {8, 13, true}}},
        {"each dash alone",
         "foo --- bar",
         {{0, 3, true},
          {3, 4, false},
          {4, 5, false},
          {5, 6, false},
          {6, 7, false},
          {7, 8, false},
          {8, 11, true}}},
        {"accented letters and a number",
         "r\xC3\xA9sum\xC3\xA9 42",
         {{0, 8, true}, {8, 9, false}, {9, 11, true}}},
        {"combining acute inside a word", "e\xCC\x81x", {{0, 4, true}}},
        {"apostrophe", "can't", {{0, 5, true}}},
        {"right single quote", "don\xE2\x80\x99t", {{0, 7, true}}},
        {"colon between letters", "a:b", {{0, 3, true}}},
        {"full stop between letters, one after", "e.g.", {{0, 3, true}, {3, 4, false}}},
        {"colon after a letter",
         "a: b",
         {{0, 1, true}, {1, 2, false}, {2, 3, false}, {3, 4, true}}},
        {"decimal number", "1,000.5", {{0, 7, true}}},
        {"letters and digits", "abc123 x_y", {{0, 6, true}, {6, 7, false}, {7, 10, true}}},
        {"colon between digits", "12:30", {{0, 2, true}, {2, 3, false}, {3, 5, true}}},
        {"emoji", "\xF0\x9F\x98\x80!", {{0, 4, false}, {4, 5, false}}},
        {"zwj family",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         {{0, 18, false}}},
        {"two flags",
         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
         {{0, 8, false}, {8, 16, false}}},
        {"cr lf", "a\r\nb", {{0, 1, true}, {1, 3, false}, {3, 4, true}}},
        {"tabs are punctuation",
         "a\t\tb",
         {{0, 1, true}, {1, 2, false}, {2, 3, false}, {3, 4, true}}},
        // U+05E9 " U+05E1: a Hebrew abbreviation.
        {"hebrew gershayim", "\xD7\xA9\"\xD7\xA1", {{0, 5, true}}},
        {"katakana", "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", {{0, 12, true}}},
        // Two Hangul syllables, a space, two more.
        {"hangul",
         "\xED\x95\x9C\xEA\xB5\xAD \xEB\xAC\xB8\xEC\x9E\xA5",
         {{0, 6, true}, {6, 7, false}, {7, 13, true}}},
        {"devanagari word",
         "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 x",
         {{0, 18, true}, {18, 19, false}, {19, 20, true}}},
        // Thai is not split by dictionary: each letter stands alone, marks stay with it.
        {"thai",
         "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB9\x84\xE0\xB8\x97",
         {{0, 6, true}, {6, 9, true}, {9, 12, true}}},
        {"bad byte between words",
         "ab\xFF"
         "cd",
         {{0, 2, true}, {2, 3, false}, {3, 5, true}}},
        {"cut sequence", "a\xE2\x82z", {{0, 1, true}, {1, 2, false}, {2, 3, false}, {3, 4, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::word_segments(c.text), c.segments) << c.name;
}
