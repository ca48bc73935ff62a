/*
 * Checks two text helpers against tables of input and expected output: first_line, which reduces a
 * text to a short one-line preview, and group, which writes an unsigned number with a comma
 * between thousands.
 */
#include "main/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(FirstLine, FirstLineThatIsNotBlankTrimmed) {
    // Forty characters over the limit: the preview keeps 160 and adds an ellipsis, while a text of
    // exactly 160 comes back unchanged.
    const std::string letters200(200, 'a');
    struct Case {
        std::string text, preview;
    };
    const Case cases[] = {
        {"", ""},
        {"hello", "hello"},
        {"\n   \r\n  word  \nmore\nlines", "word"},
        {"   \t ", ""},
        {"\n\n\r\n", ""},
        {"one\ntwo", "one"},
        {"carriage\r\nreturn", "carriage"},
        {"\u00a0\u3000wide blanks\u2003", "wide blanks"},
        {letters200, std::string(160, 'a') + "\u2026"},
        {std::string(160, 'b'), std::string(160, 'b')},
        // Characters, not bytes, are counted.
        {std::string(100, 'c') +
             [] {
                 std::string s;
                 // In UTF-8 this character takes two bytes, so the input is 100 + 70 = 170
                 // characters but 240 bytes. The preview keeps 100 + 60.
                 for (int i = 0; i < 70; ++i) s += "\u00e9";
                 return s;
             }(),
         std::string(100, 'c') +
             [] {
                 std::string s;
                 for (int i = 0; i < 60; ++i) s += "\u00e9";
                 return s;
             }() +
             "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_line(c.text), c.preview) << c.text;
}

TEST(Group, CommasBetweenThousands) {
    struct Case {
        uint64_t n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {1500000, "1,500,000"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) EXPECT_EQ(group(c.n), c.text) << c.n;
}
