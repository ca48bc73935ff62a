/*
 * Checks how the picker, memory block and routine records are read from JSON, both as objects with
 * keys and as arrays whose elements follow the declared order. Two helpers do the work: reads
 * gives the record, which is compared with an expected value, and failure gives the error text,
 * which is compared word for word. Together the cases settle which members may be left out, what
 * value they then take, and how a wrong type differs from a wrong length.
 */
#include "api/pages.h"

#include <gtest/gtest.h>

#include "reading.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

using api::Json;

// Only "current" is required, and it may be empty, since the members of a model all have defaults.
// So [[]] is a picker whose one element is an empty model, while [] fails.
TEST(Picker, ReadsTheCurrentModelAndTheGroups) {
    EXPECT_EQ(reads<api::Picker>(R"({"current": {}})"), api::Picker{});
    EXPECT_EQ(reads<api::Picker>(R"([[]])"), api::Picker{});
    // The array ["p", "m1", "Fast"] stops after three of five elements, which leaves reasoning
    // unset and levels empty.
    const api::PickerModel fast{"p", "m1", "Fast", std::nullopt, {}};
    const api::PickerModel deep{"p", "m2", "Deep", "high", {"low", "high"}};
    EXPECT_EQ(reads<api::Picker>(R"({"groups": [{"label": "P", "models": [
        ["p", "m1", "Fast"], {"provider": "p", "id": "m2", "name": "Deep", "reasoning": "high",
        "levels": ["low", "high"]}]}], "current": ["p", "m2", "Deep", "high", ["low", "high"]]})"),
              (api::Picker{deep, {{"P", {fast, deep}}}}));

    struct Case {
        const char* json;
        const char* text;
    };
    // A missing member is named in the object form but reported as a length in the array form:
    // {"label": "P"} lacks `models`, while ["P"] has invalid length 1. An array that is too long
    // gets a different message, with its full length.
    const Case cases[] = {
        {R"({"groups": []})", "missing field `current`"},
        {R"({"current": "m1"})", "invalid type: string \"m1\", expected struct PickerModel"},
        {R"({"current": null})", "invalid type: null, expected struct PickerModel"},
        {R"({"current": {}, "groups": [{"label": "P"}]})", "missing field `models`"},
        {R"({"current": {}, "groups": [["P"]]})",
         "invalid length 1, expected struct PickerGroup with 2 elements"},
        {R"({"current": {"levels": ["a", null]}})", "invalid type: null, expected a string"},
        {R"([])", "invalid length 0, expected struct Picker with 2 elements"},
        {R"([[], [], 0])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::Picker>(c.json), c.text) << c.json;
}

// The written form of the number decides, not its value: 3.0 is refused although it is whole, and
// 3e2 is reported as 300.0. A negative integer has the right type, so it is called an invalid
// value instead of an invalid type.
TEST(MemoryBlock, ReadsTheLimitAsAnUnsignedInteger) {
    struct Case {
        const char* limit;
        std::uint64_t value;  // when text is empty
        const char* text;
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"2000", 2000, ""},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), ""},
        {"3.0", 0, "invalid type: floating point `3.0`, expected u64"},
        {"3e2", 0, "invalid type: floating point `300.0`, expected u64"},
        {"-1", 0, "invalid value: integer `-1`, expected u64"},
        {"\"3\"", 0, "invalid type: string \"3\", expected u64"},
        {"null", 0, "invalid type: null, expected u64"},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"label": "l", "limit": )") + c.limit + "}";
        // An empty text marks a row that must read, so its first character is enough to choose the
        // branch.
        if (*c.text) {
            EXPECT_EQ(failure<api::MemoryBlock>(json), c.text) << c.limit;
        } else {
            EXPECT_EQ(reads<api::MemoryBlock>(json).limit, c.value) << c.limit;
        }
    }
    EXPECT_EQ(reads<api::MemoryBlock>(R"(["persona", "who", "I help", 5, true, true])"),
              (api::MemoryBlock{"persona", "who", "I help", 5, true, true}));
    // The label alone is enough; the other five members take their defaults.
    EXPECT_EQ(reads<api::MemoryBlock>(R"(["persona"])"),
              (api::MemoryBlock{"persona", "", "", 0, false, false}));
    EXPECT_EQ(failure<api::MemoryBlock>(R"({"value": "v"})"), "missing field `label`");
    EXPECT_EQ(failure<api::MemoryBlock>(R"({"label": "l", "pinned": "yes"})"),
              "invalid type: string \"yes\", expected a boolean");
}

// Covers the three levels of a routine: the record itself, its value and its last run.
TEST(Routine, ReadsTheDefinitionLastRunAndTrigger) {
    // A null last run means none, whereas the empty object just below is a last run that exists,
    // with empty strings and the state Quiet.
    EXPECT_EQ(reads<api::Routine>(R"({"rkey": "r", "value": {}, "lastRun": null})"),
              (api::Routine{"r", "", {}, std::nullopt}));
    EXPECT_EQ(reads<api::Routine>(R"({"rkey": "r", "value": {}, "lastRun": {}})"),
              (api::Routine{"r", "", {}, api::LastRun{"", "", state::Activity::Quiet}}));
    // The array form works at each level at once, and the cron object is kept as plain JSON inside
    // the value.
    EXPECT_EQ(
        reads<api::Routine>(R"(["r", "daily", ["n", "g", true, {"cron": "0 9 * * *"}],
        ["t", "2026-12-21T09:00:00Z", "failed"]])"),
        (api::Routine{"r", "daily",
                      api::RoutineValue{"n", "g", true, Json::parse(R"({"cron":"0 9 * * *"})")},
                      api::LastRun{"t", "2026-12-21T09:00:00Z", state::Activity::Failed}}));

    struct Trigger {
        const char* json;
        std::optional<Json> trigger;
    };
    // Only null means that there is no trigger. False, 0 and {} are kept as they are, a difference
    // that the routines list in operations_test.cpp relies on.
    const Trigger triggers[] = {
        {"null", std::nullopt},
        {"false", Json(false)},
        {"0", Json::parse("0")},
        {"{}", Json::object()},
        {R"({"b": 1, "a": [2]})", Json::parse(R"({"b": 1, "a": [2]})")},
    };
    for (const auto& t : triggers) {
        const auto value = reads<api::RoutineValue>(std::string(R"({"trigger": )") + t.json + "}");
        EXPECT_EQ(value.trigger, t.trigger) << t.json;
    }
    // Comparing the dumped text shows that the keys stay in the order in which they were written,
    // with b before a.
    EXPECT_EQ(reads<api::RoutineValue>(R"({"trigger": {"b": 1, "a": 2}})").trigger->dump(),
              R"({"b":1,"a":2})");

    struct Case {
        const char* json;
        const char* text;
    };
    // The length reported is the position of the first element that is missing and can't be left
    // out, not the size of the array. In ["r"] position 1 has a default, so the gap is at position
    // 2, the value, and the text says 2, just as for ["r", "w"].
    const Case cases[] = {
        {R"({"value": {}})", "missing field `rkey`"},
        {R"({"rkey": "r"})", "missing field `value`"},
        {R"([])", "invalid length 0, expected struct Routine with 4 elements"},
        {R"(["r"])", "invalid length 2, expected struct Routine with 4 elements"},
        {R"(["r", "w"])", "invalid length 2, expected struct Routine with 4 elements"},
        {R"({"rkey": "r", "value": null})", "invalid type: null, expected struct RoutineValue"},
        {R"({"rkey": "r", "value": {"enabled": 1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"rkey": "r", "value": {}, "lastRun": "x"})",
         "invalid type: string \"x\", expected struct LastRun"},
        {R"({"rkey": "r", "value": {}, "lastRun": {"status": 2}})",
         "invalid type: integer `2`, expected string or map"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::Routine>(c.json), c.text) << c.json;
}

}  // namespace
