/*
 * Pins down how JSON text is parsed and how values are put into words for error messages. The
 * parsing tests cover key order, number kinds and the texts that are refused, along with the form
 * of the refusal. The remaining tests cover float_text and describe_found, whose exact output
 * shows up in messages that other tests compare letter by letter.
 */
#include "api/json.h"
#include "api/client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using api::Json;

TEST(JsonValue, KeepsDocumentOrderAndTheLaterValueOfARepeatedKey) {
    // The repeated "b" keeps its first place but takes the later value, 3. The nested object isn't
    // sorted either.
    const auto value = api::parse_json(R"({"b": 1, "a": 2, "b": 3, "c": {"z": 0, "y": 1}})");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dump(), R"({"b":3,"a":2,"c":{"z":0,"y":1}})");
}

TEST(JsonValue, KeepsUnsignedSignedAndFloatingNumbersApart) {
    struct Case {
        const char* text;
        Json::value_t type;
    };
    // The sign and the spelling decide the kind: 5 is unsigned, -1 signed, and 5.0 and 1e3
    // floating. 18446744073709551615 is the largest 64-bit unsigned value; one more no longer fits
    // and becomes a float.
    const Case cases[] = {
        {"5", Json::value_t::number_unsigned},
        {"0", Json::value_t::number_unsigned},
        {"18446744073709551615", Json::value_t::number_unsigned},
        {"-1", Json::value_t::number_integer},
        {"-9223372036854775808", Json::value_t::number_integer},
        {"5.0", Json::value_t::number_float},
        {"1e3", Json::value_t::number_float},
        {"18446744073709551616", Json::value_t::number_float},
    };
    for (const auto& c : cases) {
        const auto value = api::parse_json(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->type(), c.type) << c.text;
    }
}

TEST(JsonValue, RefusesWhatIsNotOneDocument) {
    // Beyond plain syntax errors, this holds two documents in a row, a byte that is not valid
    // UTF-8, and 1e999, which is too large for a double.
    const char* cases[] = {"", "   ", "{", "[1,]", "{\"a\" 1}", "1 2", "nul", "\"\xff\"", "1e999"};
    for (const char* text : cases) {
        const auto value = api::parse_json(text);
        ASSERT_FALSE(value) << text;
        EXPECT_FALSE(value.error().empty()) << text;
        // The text is meant for showing as it is: not empty, on one line and without the JSON
        // library's exception prefix.
        EXPECT_EQ(value.error().find("[json.exception"), std::string::npos) << value.error();
        EXPECT_EQ(value.error().find('\n'), std::string::npos) << value.error();
    }
    EXPECT_EQ(api::parse_json("").error(),
              "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
              "of input; expected '[', '{', or a literal");
}

TEST(JsonValue, RefusesATextWithANulByte) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL. As a plain C string, "123\0" would shrink to
    // "123", which is valid.
    const std::string cases[] = {"123\0"s, "123\0 456"s,        "{\"a\":1}\0{\"b\":2}"s,
                                 "\0"s,    "[1,\n2]\0garbage"s, "\"a\0b\""s};
    for (const std::string& text : cases) {
        const auto value = api::parse_json(text);
        ASSERT_FALSE(value) << text.size();
        EXPECT_NE(value.error().find("NUL"), std::string::npos) << value.error();
    }
    EXPECT_EQ(api::parse_json("[1,\n2]\0"s).error(),
              "parse error at line 2, column 3: a NUL byte, which JSON text never holds");
    // The same text without the byte reads.
    EXPECT_TRUE(api::parse_json("{\"a\":1}"));
    // body_json has to refuse such a text too, although the part before the NUL is complete.
    EXPECT_FALSE(api::body_json("{\"a\":1}\0{}"s));
}

TEST(JsonValue, RefusesNestingDeeperThanTheLimit) {
    // A depth of 2 gives "[[]]".
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE(api::parse_json(nested(api::kMaxJsonDepth)));
    EXPECT_FALSE(api::parse_json(nested(api::kMaxJsonDepth + 1)));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(api::parse_json("\"" + nested(2000) + "\\\"[[[\""));
}

TEST(FloatText, IsTheShortestRoundTripFormWithADecimalPoint) {
    struct Case {
        double value;
        const char* text;
    };
    // The form changes with the size: 0.00001 is written out but 0.000001 becomes 1e-6, and 1e16
    // is written out but 1e17 is not. The exponent form gets no added ".0".
    const Case cases[] = {
        {2.0, "2.0"},
        {240.0, "240.0"},
        {240.5, "240.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e16, "10000000000000000.0"},
        {1e17, "1e17"},
        {1.8446744073709552e19, "1.8446744073709552e19"},
        {1e300, "1e300"},
        {-2.5e-300, "-2.5e-300"},
        {123456.789, "123456.789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api::float_text(c.value), c.text);
        // Reading the text back has to give the same double. Since -0.0 equals 0.0, the sign of
        // zero is covered by the text comparison alone.
        EXPECT_EQ(std::stod(api::float_text(c.value)), c.value) << c.text;
    }
}

TEST(DescribeFound, NamesEachKindOfValue) {
    struct Case {
        Json value;
        const char* text;
    };
    // Numbers are shown by kind, not by spelling, so 1e3 becomes 1000.0. In strings, quotes,
    // backslashes and control characters are escaped, while the two-byte é stays as it is. Arrays
    // and objects are named without their content.
    const Case cases[] = {
        {nullptr, "null"},
        {true, "boolean `true`"},
        {false, "boolean `false`"},
        {Json::parse("5"), "integer `5`"},
        {Json::parse("-1"), "integer `-1`"},
        {Json::parse("18446744073709551615"), "integer `18446744073709551615`"},
        {Json::parse("5.0"), "floating point `5.0`"},
        {Json::parse("1e3"), "floating point `1000.0`"},
        {"240", "string \"240\""},
        {"a \"q\" \\ \n\t\x01", "string \"a \\\"q\\\" \\\\ \\n\\t\\u{1}\""},
        {"h\xC3\xA9", "string \"h\xC3\xA9\""},
        {Json::array({1, 2}), "sequence"},
        {Json::object(), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(api::describe_found(c.value), c.text) << c.value.dump();
}

TEST(DescribeFound, CutsLongStringsOnACharacterBoundary) {
    // The é takes bytes 120 and 121. The cut must not leave half of it, so the whole character
    // goes and the ellipsis follows the 119 x's.
    const std::string text = std::string(119, 'x') + "\xC3\xA9" + std::string(50, 'y');
    EXPECT_EQ(api::describe_found(text), "string \"" + std::string(119, 'x') + "\xE2\x80\xA6\"");
}

}  // namespace
