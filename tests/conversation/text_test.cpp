#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/log.h"
#include "work/steps.h"

namespace {

TEST(StepTexts, SingleLineJoinsWhiteSpaceAndCuts) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string line;
    };
    const Case cases[] = {
        {"  two \n\twords  ", 160, "two words"},
        {"a\u00a0b\u2003c\u3000", 160, "a b c"},
        {"", 160, ""},
        {" \n ", 160, ""},
        {std::string(200, 'w'), 120, std::string(119, 'w') + "\u2026"},
        {std::string(120, 'w'), 120, std::string(120, 'w')},
        {std::string(121, 'w'), 120, std::string(119, 'w') + "\u2026"},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u2026"},
        {"abc", 1, "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(work::single_line(c.text, c.limit), c.line) << c.text;
}

TEST(StepTexts, ClippedCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\u2026"},
        {"\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9"},
        {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9\u2026"},
        {"\U0001f600\U0001f600", 1, "\U0001f600\u2026"},
        {"", 0, ""},
        {"a", 0, "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(work::clipped(c.text, c.limit), c.kept) << c.text;
}

api::Turn you(const std::string& text) { return api::Turn{api::Turn::You{text, {}, {}, 0}}; }

TEST(LogReplaced, MarksTheTurnsThatChangedInPlace) {
    const std::vector<api::Turn> four{you("a"), you("b"), you("c"), you("d")};
    struct Case {
        const char* name;
        std::vector<api::Turn> after;
        std::pair<std::uint64_t, std::uint64_t> dirty_before, dirty_after;
    };
    const Case cases[] = {
        {"nothing differs", four, {0, 0}, {0, 0}},
        {"appended at the end", {you("a"), you("b"), you("c"), you("d"), you("e")}, {0, 0}, {0, 0}},
        {"removed at the end", {you("a"), you("b")}, {0, 0}, {0, 0}},
        {"one changed", {you("a"), you("B"), you("c"), you("d")}, {0, 0}, {1, 2}},
        {"two apart", {you("A"), you("b"), you("C"), you("d")}, {0, 0}, {0, 3}},
        {"changed and appended",
         {you("a"), you("b"), you("c"), you("D"), you("e")},
         {0, 0},
         {3, 4}},
        {"widens what was marked", {you("a"), you("B"), you("c"), you("d")}, {3, 4}, {1, 4}},
        {"an empty mark is replaced", {you("a"), you("b"), you("C"), you("d")}, {3, 1}, {2, 3}},
        {"none changed keeps the mark", four, {3, 4}, {3, 4}},
        {"against nothing", {}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        chat::Log log;
        log.dirty = c.dirty_before;
        log.replaced(four, c.after);
        EXPECT_EQ(log.dirty, c.dirty_after) << c.name;
    }
}

TEST(LogReplaced, AStepOfAReplyIsAChange) {
    api::Turn::Reply reply{"text", {}, 0, {}, {}};
    const std::vector<api::Turn> before{api::Turn{reply}};
    reply.steps.push_back(api::Step{});
    chat::Log log;
    log.replaced(before, {api::Turn{reply}});
    EXPECT_EQ(log.dirty, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

}  // namespace
