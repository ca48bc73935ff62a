// The find bar's matcher: literal, case-folded matching of the trimmed search text, and which
// texts of a turn it searches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "find/find.h"

namespace {

using Range = std::optional<std::pair<std::size_t, std::size_t>>;

// Appends the piece as a string n times, since std::string(n, c) repeats one byte and the letters
// tested below take two or four.
std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Runs the same query through first and found_in. Most cases come in pairs: a text the query would
// match if it were read as a pattern, and one holding its characters as written.
TEST(FindLiteral, MatchesTheTrimmedTextAsItselfWithoutRegardToCase) {
    // A match is a half-open byte range into the text, not into the trimmed query; nullopt means
    // the text has no match.
    struct Case {
        const char* name;
        std::string query;
        std::string text;
        Range match;  // byte range of the first match
    };
    // In "une école" the match starts after 4 one-byte characters and covers 6 bytes, as é takes
    // two, giving 4 to 10. The thumbs-up emoji takes four, so "👍 OK" covers 5 to 12. "STRASSE"
    // misses "straße" because turning ß into ss is full folding, which changes the number of
    // letters. The \E and \Q case matters where a matcher quotes the query between those marks: an
    // \E inside it would end the quoting early.
    const Case cases[] = {
        {"plain", "dawn", "we met at dawn", std::pair{10u, 14u}},
        {"capitals find lower case", "DAWN", "at dawn, Dawn", std::pair{3u, 7u}},
        {"lower case finds capitals", "dawn", "AT DAWN", std::pair{3u, 7u}},
        {"the first of several", "ab", "xxabab", std::pair{2u, 4u}},
        {"none", "dusk", "we met at dawn", std::nullopt},
        {"trimmed", "  \t dawn \n", "at dawn", std::pair{3u, 7u}},
        {"trimmed of Unicode spaces", "\u00a0dawn\u3000", "at dawn", std::pair{3u, 7u}},
        {"inner spaces kept", "at  dawn", "at dawn", std::nullopt},
        // Characters with a meaning in patterns stand for themselves.
        {"dot", "a.b", "axb", std::nullopt},
        {"dot itself", "a.b", "x a.b", std::pair{2u, 5u}},
        {"star", "a*", "aaa", std::nullopt},
        {"star itself", "a*", "xa*", std::pair{1u, 3u}},
        {"class", "[a-z]+", "abc", std::nullopt},
        {"class itself", "[a-z]+", "use [a-z]+ here", std::pair{4u, 10u}},
        {"anchors", "^x$", "x", std::nullopt},
        {"anchors themselves", "^x$", "a ^x$ b", std::pair{2u, 5u}},
        {"alternation", "a|b", "b", std::nullopt},
        {"groups and braces", "(a){2}", "f(a){2}", std::pair{1u, 7u}},
        {"escapes", "\\d", "5", std::nullopt},
        {"escapes themselves", "\\d", "C:\\dev", std::pair{2u, 4u}},
        {"quoting ends", "\\Ea\\Q", "x\\Ea\\Q", std::pair{1u, 6u}},
        {"question and plus", "why?+", "why?+ not", std::pair{0u, 5u}},
        // Unicode letters fold too; ranges are in bytes.
        {"accented capitals", "ÉCOLE", "une école", std::pair{4u, 10u}},
        {"accented lower case", "été", "L'ÉTÉ", std::pair{2u, 7u}},
        {"Greek with a final sigma", "ΟΔΟΣ", "η οδος", std::pair{3u, 11u}},
        {"Cyrillic", "МИР", "мир", std::pair{0u, 6u}},
        {"emoji", "👍 ok", "fine 👍 OK", std::pair{5u, 12u}},
        {"no full folding", "STRASSE", "straße", std::nullopt},
        // A text that is not UTF-8 throughout still has its matches found elsewhere.
        {"around broken bytes", "dawn", "caf\xff\xfe dawn", std::pair{6u, 10u}},
    };
    for (const Case& c : cases) {
        const std::optional<find::Matcher> matcher = find::literal(c.query);
        // The matcher is dereferenced below, so a query that gives none has to end the test here.
        ASSERT_TRUE(matcher) << c.name;
        EXPECT_EQ(matcher->first(c.text), c.match) << c.name;
        // found_in must agree with first, so the expected answer comes from the same range.
        EXPECT_EQ(matcher->found_in(c.text), c.match.has_value()) << c.name;
    }
}

// The limit of 512 characters applies after trimming: 512 letters with two spaces on either side
// are 516 characters as typed and still give a matcher.
TEST(FindLiteral, GivesNoneForABlankOrOverlongText) {
    struct Case {
        const char* name;
        std::string query;
        bool matcher;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"spaces only", "   \t\n", false},
        {"Unicode spaces only", "\u2003\u00a0", false},
        {"512 letters", std::string(512, 'a'), true},
        {"513 letters", std::string(513, 'a'), false},
        // Counted in characters, not bytes: 512 two-byte letters are 1,024 bytes.
        {"512 accented", repeat("é", 512), true},
        {"513 accented", repeat("é", 513), false},
        {"512 emoji", repeat("🙂", 512), true},
        {"512 within spaces", "  " + std::string(512, 'a') + "  ", true},
        {"not UTF-8", "caf\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(find::literal(c.query).has_value(), c.matcher) << c.name;

    // The longest text still finds itself, the accented one in capitals.
    const std::string longest = repeat("é", 512);
    // É and é both take two bytes, so a 1,024-byte query is found from byte 1 of a 1,026-byte
    // text, with case folding on every letter.
    EXPECT_TRUE(find::literal(longest)->found_in("x" + repeat("É", 512) + "x"));
}

// Builds a turn the user wrote, with the text as its sole searchable content.
api::Turn you(std::string text) { return {api::Turn::You{std::move(text), {}, {}, 0}}; }

// Covers the four kinds of turn. In the cases that hit, one field alone holds the word, so a field
// left out of the search fails its own case.
TEST(FindHits, SearchesATurnsTextsButNotItsSteps) {
    // The word stands in all three texts of the step, so the "reply steps" case would hit if even
    // one of them were searched.
    api::Step step;
    step.what = "Run the needle test";
    step.call = "ctest -R needle";
    step.output = "needle passed";
    struct Case {
        const char* name;
        api::Turn turn;
        bool hit;
    };
    const Case cases[] = {
        {"message", you("a needle here"), true},
        {"message without", you("hay"), false},
        {"reply text", {api::Turn::Reply{"the NEEDLE", {}, 0, {}, {}}}, true},
        {"reply error", {api::Turn::Reply{"", {}, 0, "lost the needle", "action"}}, true},
        {"reply steps", {api::Turn::Reply{"hay", {step}, 1, {}, {}}}, false},
        {"routine name", {api::Turn::Routine{"Needle sweep", "tidy"}}, true},
        {"routine goal", {api::Turn::Routine{"Sweep", "find the needle"}}, true},
        {"routine without", {api::Turn::Routine{"Sweep", "tidy"}}, false},
        {"task title", {api::Turn::Task{"Needle", "done", ""}}, true},
        {"task outcome", {api::Turn::Task{"Look", "needle found", ""}}, true},
        {"task reply", {api::Turn::Task{"Look", "done", "a needle"}}, true},
        {"task without", {api::Turn::Task{"Look", "done", "hay"}}, false},
    };
    // The query is in lower case, and "NEEDLE" and "Needle" in the cases still have to hit.
    const find::Matcher matcher = *find::literal("needle");
    for (const Case& c : cases) EXPECT_EQ(find::hits(matcher, c.turn), c.hit) << c.name;
}

}  // namespace
