// The character tables answer without ICU; every answer must agree with ICU's own, for every code
// point.
#include "ui/char_ranges.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace {

// Emoji flags and keycaps need the two extra tests, since regional indicators and the enclosing
// keycap lack ICU's Extended_Pictographic property. U+1F1EB, for one, is true through the range
// alone.
bool icu_colour(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
           (c >= 0x1F1E6 && c <= 0x1F1FF) || c == 0x20E3;
}

// True for the classes that can turn or reorder a line: right-to-left letters, Arabic digits, and
// the embedding, override and isolate controls. Left-to-right letters, European digits and
// neutrals fall to the default.
bool icu_bidi(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            return false;
    }
}

TEST(CharRanges, ColourIsIcusAnswerForEveryCodePoint) {
    // ASSERT ends the test at the first mismatch, so a wrong range prints one code point rather
    // than thousands.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(ui::may_be_colour(c), icu_colour(c)) << "U+" << std::hex << uint32_t{c};
}

// The check runs one way: may_be_bidi may say yes to a character ICU does not class so, but a
// missed one fails.
TEST(CharRanges, NoBidiCharacterIsLeftOut) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (icu_bidi(c)) {
            ASSERT_TRUE(ui::may_be_bidi(c)) << "U+" << std::hex << uint32_t{c};
        }
    }
}

TEST(CharRanges, Examples) {
    const struct {
        char32_t c;
        bool colour, bidi;
    } cases[] = {
        {U'a', false, false},   {0xA9, true, false},   {0x2026, false, false},  // …
        {0x25BE, false, false}, {0x2714, true, false}, {0x1F600, true, false},  // ▾ ✔ 😀
        {0x1F1EB, true, false}, {0x05D0, false, true}, {0x0627, false, true},   // א ا
        {0x200F, false, true},  {0x2067, false, true}, {0x4E2D, false, false},  // RLM, RLI
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ui::may_be_colour(k.c), k.colour) << std::hex << uint32_t{k.c};
        EXPECT_EQ(ui::may_be_bidi(k.c), k.bidi) << std::hex << uint32_t{k.c};
    }
}

}  // namespace
