/*
 * Checks that a Login can be read from a JSON object or array, that bad input gives an exact error
 * text, and that to_text writes a form which reads back to the same value. Writing is stricter
 * than reading: it always gives the object form with all five keys.
 */
#include "api/login.h"

#include <gtest/gtest.h>

namespace {

using api::Json;

TEST(Login, ReadsBothFormsWithItsDefaults) {
    struct Case {
        const char* json;
        api::Login login;
    };
    // did and expiresAt may be missing and become empty strings. Object keys may come in any
    // order, and an unknown one such as "other" is skipped. An array goes by position, so only
    // expiresAt, the last, can be left out.
    const Case cases[] = {
        {R"({"url": "https://v.example", "token": "t", "handle": "h"})",
         {"https://v.example", "", "t", "h", ""}},
        {R"({"handle": "h", "expiresAt": "2026-01-01T00:00:00Z", "token": "t", "did": "did:x",
             "url": "u", "other": [1]})",
         {"u", "did:x", "t", "h", "2026-01-01T00:00:00Z"}},
        {R"(["u", "d", "t", "h", "e"])", {"u", "d", "t", "h", "e"}},
        {R"(["u", "d", "t", "h"])", {"u", "d", "t", "h", ""}},
    };
    for (const auto& c : cases) {
        const auto read = api::read<api::Login>(Json::parse(c.json));
        ASSERT_TRUE(read) << c.json << ": " << read.error().text;
        EXPECT_EQ(*read, c.login) << c.json;
    }
}

TEST(Login, FailsWithTheReaderTexts) {
    struct Case {
        const char* json;
        const char* text;
    };
    // With both url and handle missing, url is the one named. A null did is an error even though a
    // missing one is fine. An array of three stops before handle and is too short, while six
    // elements are too many.
    const Case cases[] = {
        {R"({"url": "u", "handle": "h"})", "missing field `token`"},
        {R"({"token": "t"})", "missing field `url`"},
        {R"({"url": "u", "token": "t", "handle": "h", "did": null})",
         "invalid type: null, expected a string"},
        {R"(["u", "d", "t"])", "invalid length 3, expected struct Login with 5 elements"},
        {R"(["u", "d", "t", "h", "e", "x"])", "invalid length 6, expected fewer elements in array"},
        {R"("u")", "invalid type: string \"u\", expected struct Login"},
    };
    for (const auto& c : cases) {
        const auto read = api::read<api::Login>(Json::parse(c.json));
        ASSERT_FALSE(read) << c.json;
        EXPECT_EQ(read.error().text, c.text) << c.json;
    }
}

TEST(Login, WritesAllFiveKeysCompactlyInTheirOrder) {
    struct Case {
        api::Login login;
        const char* text;
    };
    // Empty fields are written too, not dropped. The expected text is split because \xC3\xA9 is no
    // escape inside a raw string; the é itself is written unescaped.
    const Case cases[] = {
        {{"u", "", "t", "h", ""},
         R"({"url":"u","did":"","token":"t","handle":"h","expiresAt":""})"},
        {{"https://v.example", "did:plc:1", "t\"k", "h\xC3\xA9", "2026-12-21T10:00:00Z"},
         R"({"url":"https://v.example","did":"did:plc:1","token":"t\"k","handle":"h)"
         "\xC3\xA9"
         R"(","expiresAt":"2026-12-21T10:00:00Z"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.login.to_text(), c.text);
        // Goes through the text parser and the reader, so the quote inside the token has to
        // survive both escaping and reading.
        const auto back = api::read<api::Login>(api::parse_json(c.login.to_text()).value());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.login);
    }
}

}  // namespace
