/*
 * Checks how account data is read from JSON and compared. Tables pair a JSON text with the value
 * that `reads` must give, or with the exact error text that `failure` must give, and the loops
 * print the JSON of a mismatch. Structs come in two forms, an object with named fields or an array
 * with fields by place, so both are tried. Equality has tests of its own, because the reading
 * tests rely on it.
 */
#include "api/account.h"

#include <gtest/gtest.h>

#include "reading.h"

#include <string>

namespace {

using api::Json;

TEST(Session, ReadsTheAccountAndItsAgents) {
    struct Case {
        const char* json;
        api::Session session;
    };
    // Only `did` must be present, and it may be empty. Places left off at the end of an array keep
    // their defaults. `agents` keeps the order it was sent in, "b" before "a".
    const Case cases[] = {
        {R"({"did": ""})", {}},
        {R"(["did:1"])", {"did:1", "", {}, {}, {}}},
        {R"({"did": "did:1", "handle": "me", "agents": ["b", "a"],
             "agentHandles": {"b": "hb", "a": "ha"}, "agentLabels": {"a": "A"}})",
         {"did:1", "me", {"b", "a"}, {{"a", "ha"}, {"b", "hb"}}, {{"a", "A"}}}},
        {R"(["did:1", "me", ["a"], {"a": "ha"}, {}])", {"did:1", "me", {"a"}, {{"a", "ha"}}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(reads<api::Session>(c.json), c.session) << c.json;
}

TEST(Session, FailsWithTheExactText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // A null is not the same as a missing field: `agents` may be left out, but a null there fails.
    // An array that ends too early names the struct and its size, while one with extra elements
    // reports its full length, here 6 for 5 places.
    const Case cases[] = {
        {R"({})", "missing field `did`"},
        {R"({"did": "d", "agents": null})", "invalid type: null, expected a sequence"},
        {R"({"did": "d", "agents": ["a", 1]})", "invalid type: integer `1`, expected a string"},
        {R"({"did": "d", "agentLabels": {"a": null}})", "invalid type: null, expected a string"},
        {R"({"did": "d", "agentHandles": ["a"]})", "invalid type: sequence, expected a map"},
        {R"([])", "invalid length 0, expected struct Session with 5 elements"},
        {R"(["d", "h", [], {}, {}, 1])", "invalid length 6, expected fewer elements in array"},
        {R"(true)", "invalid type: boolean `true`, expected struct Session"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::Session>(c.json), c.text) << c.json;
}

TEST(ThreadInfo, ReadsBothFormsWithAnExcerptPlaceInTheArray) {
    // The first three cases share this value: for the optional fields, a missing key, a null and a
    // place left off the array all read as none.
    const api::ThreadInfo only_rkey{std::nullopt, "t1", "", std::nullopt, std::nullopt};
    struct Case {
        const char* json;
        api::ThreadInfo thread;
    };
    // An unknown state such as "sleeping" is read as Quiet, while a null or absent state stays
    // none, so the two can be told apart.
    const Case cases[] = {
        {R"({"rkey": "t1"})", only_rkey},
        {R"([null, "t1"])", only_rkey},
        {R"({"rkey": "t1", "state": null, "excerpt": null})", only_rkey},
        {R"({"rkey": "t1", "state": "sleeping"})", {{}, "t1", "", state::Activity::Quiet, {}}},
        {R"({"rkey": "t1", "state": "running", "when": "Today", "excerpt": "e", "name": "n"})",
         {"e", "t1", "n", state::Activity::Running, "Today"}},
        {R"(["e", "t1", "n", "waiting", "Yesterday"])",
         {"e", "t1", "n", state::Activity::Waiting, "Yesterday"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reads<api::ThreadInfo>(c.json), c.thread) << c.json;

    // The excerpt takes the first place, so "t1" is read as the excerpt and the array ends before
    // `rkey`, which is required.
    EXPECT_EQ(failure<api::ThreadInfo>(R"(["t1"])"),
              "invalid length 1, expected struct ThreadInfo with 5 elements");
    EXPECT_EQ(failure<api::ThreadInfo>(R"({"name": "n"})"), "missing field `rkey`");
    // An unknown string falls back to Quiet, but a number is an error.
    EXPECT_EQ(failure<api::ThreadInfo>(R"({"rkey": "t", "state": 1})"),
              "invalid type: integer `1`, expected string or map");
}

TEST(Home, ReadsTheHomePage) {
    // No field of the page is required, so both empty forms give the default value.
    EXPECT_EQ(reads<api::Home>("{}"), api::Home{});
    EXPECT_EQ(reads<api::Home>("[]"), api::Home{});
    const api::Home home{"Hello",
                         {{"Plan my day", "", std::nullopt}, {"Sum up", "s", "t1"}},
                         {{"a1", state::Activity::Quiet}, {"a2", state::Activity::Running}}};
    // Both forms may be mixed within one list, as each element is read on its own.
    EXPECT_EQ(reads<api::Home>(R"({"greeting": "Hello",
        "ideas": [{"text": "Plan my day"}, ["Sum up", "s", "t1"]],
        "agents": [{"name": "a1"}, ["a2", "running"]]})"),
              home);

    struct Case {
        const char* json;
        const char* text;
    };
    // An error inside a list element fails the whole page, with the text of the inner struct. A
    // bare string is not taken as short for an agent's name.
    const Case cases[] = {
        {R"({"ideas": [{"sub": "s"}]})", "missing field `text`"},
        {R"({"ideas": [[]]})", "invalid length 0, expected struct Idea with 3 elements"},
        {R"({"agents": [{"state": "running"}]})", "missing field `name`"},
        {R"({"agents": [[]]})", "invalid length 0, expected struct AgentState with 2 elements"},
        {R"({"agents": ["a1"]})", "invalid type: string \"a1\", expected struct AgentState"},
        {R"({"greeting": null})", "invalid type: null, expected a string"},
        {R"(["g", [], [], 0])", "invalid length 4, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::Home>(c.json), c.text) << c.json;
}

TEST(Home, EqualityFollowsOrderAndOptionalFields) {
    const api::Idea a{"a", "", std::nullopt};
    const api::Idea b{"b", "", std::nullopt};
    // Each unequal value below changes one thing: the order of the ideas, the agent's state, or
    // the case of the greeting.
    const api::Home home{"g", {a, b}, {{"x", state::Activity::Quiet}}};
    EXPECT_EQ(home, (api::Home{"g", {a, b}, {{"x", state::Activity::Quiet}}}));
    EXPECT_NE(home, (api::Home{"g", {b, a}, {{"x", state::Activity::Quiet}}}));
    EXPECT_NE(home, (api::Home{"g", {a, b}, {{"x", state::Activity::Failed}}}));
    EXPECT_NE(home, (api::Home{"G", {a, b}, {{"x", state::Activity::Quiet}}}));
    EXPECT_NE(a, (api::Idea{"a", "", ""}));  // no thread differs from an empty thread
}

TEST(Approval, ReadsARequestWithoutAnAgent) {
    EXPECT_EQ(reads<api::Approval>(R"({"uri": "u"})"),
              (api::Approval{"u", {}, "", "", "", {}, ""}));
    // The `agent` key in the JSON is not read, so the field stays empty.
    EXPECT_EQ(reads<api::Approval>(R"({"uri": "u", "agent": "ignored", "thread": "t",
        "question": "Run ls?", "sub": "s", "details": "d", "alwaysLabel": "Always"})"),
              (api::Approval{"u", "t", "Run ls?", "s", "d", "Always", ""}));
    EXPECT_EQ(reads<api::Approval>(R"(["u", null, "q"])"),
              (api::Approval{"u", {}, "q", "", "", {}, ""}));
    EXPECT_EQ(failure<api::Approval>(R"({"question": "q"})"), "missing field `uri`");
    // The struct has seven fields but the array form has six places, so a seventh element is
    // refused as surplus.
    EXPECT_EQ(failure<api::Approval>(R"(["u", null, "q", "s", "d", null, "agent"])"),
              "invalid length 7, expected fewer elements in array");

    // Equality covers the agent the request came from.
    api::Approval one{"u", "t", "q", "", "", {}, "a1"};
    api::Approval other = one;
    EXPECT_EQ(one, other);
    other.agent = "a2";
    EXPECT_NE(one, other);
}

TEST(ThreadInfo, ListEqualityComparesAllFieldsInOrder) {
    const std::vector<api::ThreadInfo> list = {{{}, "t1", "n", state::Activity::Quiet, "Today"},
                                               {"e", "t2", "", {}, {}}};
    auto copy = list;
    EXPECT_EQ(list, copy);
    copy[1].state = state::Activity::Quiet;  // none differs from quiet
    EXPECT_NE(list, copy);
    // The same two elements in swapped order make a different list.
    EXPECT_NE(list, (std::vector<api::ThreadInfo>{list[1], list[0]}));
}

}  // namespace
