/*
 * Checks the helpers that convert between byte offsets and UTF-16 units, find character starts,
 * repair UTF-8 and classify code points. The offset tests share one string of 11 bytes and 7 units
 * that mixes one-, two- and four-byte characters, so their tables can be read against the same
 * positions.
 */
#include "input/editing/offsets.h"

#include <gtest/gtest.h>

using namespace input::editing;

namespace {

// "a", U+1F600 (4 bytes, 2 units), "b", "e" + U+0301 combining acute (2 bytes, 1 unit), U+00E9.
const std::string kText =
    "a\xF0\x9F\x98\x80"
    "be\xCC\x81\xC3\xA9";

}  // namespace

// An offset past the end counts the whole text, so 99 gives 7 units.
TEST(Utf16, ByteOffsetsToUnits) {
    struct Case {
        size_t byte, units;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {3, 3},  // inside the emoji counts it whole
        {5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 6}, {10, 7}, {11, 7}, {99, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_from_byte(kText, c.byte), c.units) << c.byte;
}

TEST(Utf16, UnitsToByteOffsets) {
    struct Case {
        size_t units, byte;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 5},  // between the halves of the emoji: its end
        {3, 5}, {4, 6}, {5, 7}, {6, 9}, {7, 11}, {10, 11},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_from_utf16(kText, c.units), c.byte) << c.units;
}

// Only character starts come back unchanged: byte 3 lies inside the emoji, counts as 3 units and
// would return as 5.
TEST(Utf16, BoundariesRoundTrip) {
    for (size_t b = 0; b <= kText.size(); ++b) {
        if (!is_char_boundary(kText, b)) continue;
        EXPECT_EQ(byte_from_utf16(kText, utf16_from_byte(kText, b)), b) << b;
    }
}

// Byte 8 goes back to 7, the combining accent, which is a start of its own although it draws on
// the "e".
TEST(CharBoundary, ClampsIntoTheTextAndBackToACharacterStart) {
    struct Case {
        size_t in, out;
    };
    const Case cases[] = {{0, 0}, {1, 1},  {2, 1},   {4, 1},   {5, 5},
                          {8, 7}, {10, 9}, {11, 11}, {500, 11}};
    for (const auto& c : cases) EXPECT_EQ(clamp_to_char_boundary(kText, c.in), c.out) << c.in;
}

TEST(ValidUtf8, ReplacesBrokenBytesAndKeepsTheRest) {
    struct Case {
        std::string in, out;
    };
    // Each undecodable byte gets its own U+FFFD, so three bad bytes give three. The literals are
    // split before "b" because a hex escape would take it as another digit.
    const Case cases[] = {
        {"plain", "plain"},
        {kText, kText},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut-off emoji
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.in;
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        EXPECT_TRUE(is_white_space(c)) << std::hex << uint32_t(c);
    }
    for (char32_t c : {0x08, 0x0E, 0x41, 0x200B, 0x200C, 0xFEFF, 0x1F600}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << uint32_t(c);
    }
}

// An "e" with a combining accent is two code points, so it is refused just as "ab" is.
TEST(SingleScalar, OneCharacterNotOneGrapheme) {
    EXPECT_EQ(single_scalar("x"), U'x');
    EXPECT_EQ(single_scalar("\xF0\x9F\x98\x80"), U'\U0001F600');
    EXPECT_EQ(single_scalar("e\xCC\x81"), std::nullopt);
    EXPECT_EQ(single_scalar(""), std::nullopt);
    EXPECT_EQ(single_scalar("ab"), std::nullopt);
}
