// The reading rules shared by every record, shown on a record made for the test that holds every
// kind of field and every requirement class.
#include "api/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using api::Json;

// The nested record, used both in a list and as an optional member. One required and one defaulted
// field make it the smallest case for telling those two classes apart.
struct Inner {
    std::string name;
    bool on = false;

    // The table is built once, on first use. Its name appears in messages as "struct Inner", and
    // the order of its entries is the order of elements in the array form.
    static const api::Record<Inner>& record() {
        static const api::Record<Inner> r{
            "Inner",
            {
                api::text("name", &Inner::name, api::Required),
                api::flag("on", &Inner::on, api::Default),
            },
        };
        return r;
    }
    // Member by member equality lets the tests compare whole records, so a field that changes
    // unexpectedly is noticed too.
    bool operator==(const Inner&) const = default;
};

// The initial values given here are what a field keeps when its key is absent, so "unset" for the
// label is a result that the tests can see.
struct Sample {
    std::string id;
    std::optional<std::string> note;
    std::string label = "unset";
    std::uint64_t cursor = 0;
    // This has the same C++ type as cursor but is read with api::usize, so its messages say
    // "expected usize" where those for cursor say "expected u64".
    std::uint64_t count = 0;
    float height = 0;
    std::map<std::string, std::string> names;
    Json extra;
    state::Activity state = state::Activity::Quiet;
    std::vector<Inner> inners;
    std::optional<Inner> inner;
    std::optional<std::string> tail;

    // The order of these twelve entries matters: the array form follows it, and the messages
    // contain the positions and the total. Required fields must be present in both forms and
    // Default fields may be absent in both. ObjectOnly fields may be absent from an object, but an
    // array must have an element for them, which may be null. Adding or moving an entry changes
    // the expected texts below.
    static const api::Record<Sample>& record() {
        static const api::Record<Sample> r{
            "Sample",
            {
                api::text("id", &Sample::id, api::Required),
                api::text("note", &Sample::note, api::ObjectOnly),
                api::text("label", &Sample::label, api::Default),
                api::u64("cursor", &Sample::cursor, api::Default),
                api::usize("count", &Sample::count, api::Default),
                api::f32("height", &Sample::height, api::Default),
                api::text_map("names", &Sample::names, api::Default),
                api::any_json("extra", &Sample::extra, api::Default),
                api::activity("state", &Sample::state, api::Default),
                api::list("inners", &Sample::inners, api::Default),
                api::record("inner", &Sample::inner, api::Default),
                api::text("tail", &Sample::tail, api::ObjectOnly),
            },
        };
        return r;
    }
    bool operator==(const Sample&) const = default;
};

// When the read succeeds this returns "(read)", so a row that should have failed shows up as a
// plain text mismatch and error() is not touched.
std::string failure(const char* text) {
    const auto read = api::read<Sample>(Json::parse(text));
    return read ? "(read)" : read.error().text;
}

// Each variant must give the same record as the plain text. Keys match by exact case, so "Id" with
// a number is an unknown key and is skipped, and an "id" nested inside an unknown value doesn't
// count.
TEST(RecordReader, ReadsObjectsByKeyInAnyOrderSkippingUnknownKeys) {
    const auto plain = api::read<Sample>(Json::parse(R"({"id": "a", "cursor": 7, "tail": "t"})"));
    ASSERT_TRUE(plain);
    const char* same[] = {
        R"({"tail": "t", "cursor": 7, "id": "a"})",
        R"({"x": {"id": "b", "deep": [1, {"q": null}]}, "id": "a", "cursor": 7, "Id": 3,
            "tail": "t", "y": [[], {}], "z": null})",
        R"({"id": "z", "cursor": 1, "id": "a", "cursor": 7, "tail": "t"})",  // the later value
    };
    for (const char* text : same) {
        // These texts go through api::parse_json, so the row with repeated keys covers the way
        // from text to record: the second "id" and "cursor" win over the first.
        const auto read = api::read<Sample>(api::parse_json(text).value());
        ASSERT_TRUE(read) << text << ": " << read.error().text;
        EXPECT_EQ(*read, *plain) << text;
    }
    EXPECT_EQ(plain->id, "a");
    EXPECT_EQ(plain->note, std::nullopt);
    EXPECT_EQ(plain->label, "unset");  // a defaulted field keeps the record's own value
    EXPECT_EQ(plain->cursor, 7u);
    EXPECT_EQ(plain->state, state::Activity::Quiet);
    EXPECT_EQ(plain->tail, "t");
}

// Gives each field a value except tail, and mixes the object and array forms inside one list.
TEST(RecordReader, ReadsEveryKindOfField) {
    const auto read = api::read<Sample>(Json::parse(R"({
        "id": "a", "note": "n", "label": "", "cursor": 18446744073709551615, "count": 0,
        "height": 240.5, "names": {"k": "v", "j": "w"}, "extra": {"b": [1, 2.5], "a": null},
        "state": "waiting", "inners": [{"name": "x"}, ["y", true]], "inner": {"name": "z"}})"));
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->note, "n");
    // An empty string that is present replaces the default "unset"; only a missing key keeps it.
    EXPECT_EQ(read->label, "");
    // The largest 64-bit unsigned value must survive exactly, which it would not if it passed
    // through a double.
    EXPECT_EQ(read->cursor, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read->height, 240.5f);
    EXPECT_EQ(read->names, (std::map<std::string, std::string>{{"j", "w"}, {"k", "v"}}));
    // Free JSON keeps its number forms and its key order, b before a, unlike names, which is a
    // sorted std::map.
    EXPECT_EQ(read->extra.dump(), R"({"b":[1,2.5],"a":null})");
    EXPECT_EQ(read->state, state::Activity::Waiting);
    EXPECT_EQ(read->inners, (std::vector<Inner>{{"x", false}, {"y", true}}));
    EXPECT_EQ(read->inner, (Inner{"z", false}));
}

// For the optional members null means none, and for extra it is simply the JSON value null. A
// defaulted field that isn't optional may be absent but not null, as the label in the last check
// shows.
TEST(RecordReader, ReadsNullAsNoneOnlyInOptionalFields) {
    const auto read = api::read<Sample>(
        Json::parse(R"({"id": "a", "note": null, "inner": null, "tail": null, "extra": null})"));
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->note, std::nullopt);
    EXPECT_EQ(read->inner, std::nullopt);
    EXPECT_EQ(read->tail, std::nullopt);
    EXPECT_TRUE(read->extra.is_null());
    EXPECT_EQ(failure(R"({"id": "a", "label": null})"), "invalid type: null, expected a string");
}

// Writes the same record in both forms, with all twelve positions filled. The null in second place
// has to be there, because note can't be left out of an array.
TEST(RecordReader, ReadsTheArrayFormInDeclarationOrder) {
    const auto object = api::read<Sample>(Json::parse(R"({"id": "a", "note": null, "label": "l",
        "cursor": 3, "count": 4, "height": 1, "names": {}, "extra": [], "state": "failed",
        "inners": [], "inner": ["i"], "tail": "t"})"));
    ASSERT_TRUE(object) << object.error().text;
    const auto array = api::read<Sample>(
        Json::parse(R"(["a", null, "l", 3, 4, 1, {}, [], "failed", [], ["i"], "t"])"));
    ASSERT_TRUE(array) << array.error().text;
    EXPECT_EQ(*array, *object);
}

// The texts name what was found, down to the number or string, and then what was expected. A wrong
// JSON type gives "invalid type", while a negative integer for an unsigned field gives "invalid
// value".
TEST(RecordReader, FailsWithTheExactText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Numbers are judged as parsed: 18446744073709551616 is one too large for 64 bits, so it
    // arrives as a floating point number and is reported as one. For short arrays the length is
    // the position of the first gap that isn't allowed: eleven elements leave out tail, at
    // position 11. For long ones it is the real size, 13.
    const Case cases[] = {
        // Missing keys name the first required field in declaration order.
        {R"({})", "missing field `id`"},
        {R"({"ID": "a", "tail": "t"})", "missing field `id`"},
        {R"({"id": "a", "inners": [{"on": true}]})", "missing field `name`"},
        // Wrong JSON types, with what was found and what the field takes.
        {R"({"id": null})", "invalid type: null, expected a string"},
        {R"({"id": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"id": true})", "invalid type: boolean `true`, expected a string"},
        {R"({"id": ["a"]})", "invalid type: sequence, expected a string"},
        {R"({"id": {}})", "invalid type: map, expected a string"},
        {R"({"id": "a", "cursor": 5.0})", "invalid type: floating point `5.0`, expected u64"},
        {R"({"id": "a", "cursor": 1e3})", "invalid type: floating point `1000.0`, expected u64"},
        {R"({"id": "a", "cursor": "5"})", "invalid type: string \"5\", expected u64"},
        {R"({"id": "a", "cursor": 18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"({"id": "a", "count": 2.5})", "invalid type: floating point `2.5`, expected usize"},
        {R"({"id": "a", "height": "240"})", "invalid type: string \"240\", expected f32"},
        {R"({"id": "a", "height": null})", "invalid type: null, expected f32"},
        {R"({"id": "a", "names": []})", "invalid type: sequence, expected a map"},
        {R"({"id": "a", "names": {"k": 1}})", "invalid type: integer `1`, expected a string"},
        {R"({"id": "a", "inners": {}})", "invalid type: map, expected a sequence"},
        {R"({"id": "a", "inners": null})", "invalid type: null, expected a sequence"},
        {R"({"id": "a", "inners": ["x"]})", "invalid type: string \"x\", expected struct Inner"},
        {R"({"id": "a", "inner": 0})", "invalid type: integer `0`, expected struct Inner"},
        {R"({"id": "a", "inners": [{"name": "x", "on": 1}]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"("a")", "invalid type: string \"a\", expected struct Sample"},
        {R"(null)", "invalid type: null, expected struct Sample"},
        // Values of the right type that are not allowed.
        {R"({"id": "a", "cursor": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"id": "a", "count": -9223372036854775808})",
         "invalid value: integer `-9223372036854775808`, expected usize"},
        // Arrays too short (the position of the first missing field) or too long.
        {R"([])", "invalid length 0, expected struct Sample with 12 elements"},
        {R"(["a"])", "invalid length 1, expected struct Sample with 12 elements"},
        {R"(["a", null, "l", 3, 4, 1, {}, [], "failed", [], null])",
         "invalid length 11, expected struct Sample with 12 elements"},
        {R"(["a", null, "l", 3, 4, 1, {}, [], "failed", [], null, null, 0])",
         "invalid length 13, expected fewer elements in array"},
        {R"({"id": "a", "inners": [[]]})",
         "invalid length 0, expected struct Inner with 2 elements"},
        {R"({"id": "a", "inners": [["x", true, 0]]})",
         "invalid length 3, expected fewer elements in array"},
        // The first value that cannot be read, in document order, fails the record.
        {R"({"cursor": -1, "id": 5})", "invalid value: integer `-1`, expected u64"},
    };
    // Printing the JSON with a failed check tells which row it was, since many rows share the same
    // text.
    for (const auto& c : cases) EXPECT_EQ(failure(c.json), c.text) << c.json;
}

// The missing element is `on`, a defaulted field, so one element is enough here. The same
// one-element array fails for Sample, whose second field is ObjectOnly.
TEST(RecordReader, ArrayFormLetsDefaultedTrailingFieldsGo) {
    const auto read = api::read<Inner>(Json::parse(R"(["x"])"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (Inner{"x", false}));
}

// A string that isn't a known state, including one in another letter case or an empty one, reads
// as Quiet instead of failing. A map with a single key is taken as that name, provided its value
// is null. Other shapes are errors, so the fallback covers unknown names but not wrong types.
TEST(RecordReader, ReadsStateEnumsWithTheirCatchAll) {
    struct Case {
        const char* state;
        std::optional<state::Activity> activity;  // none: fails with `text`
        const char* text;
    };
    const Case cases[] = {
        {R"("running")", state::Activity::Running, ""},
        {R"("waiting")", state::Activity::Waiting, ""},
        {R"("failed")", state::Activity::Failed, ""},
        {R"("quiet")", state::Activity::Quiet, ""},
        {R"("Running")", state::Activity::Quiet, ""},
        {R"("")", state::Activity::Quiet, ""},
        {R"({"running": null})", state::Activity::Running, ""},
        {R"({"sleeping": null})", state::Activity::Quiet, ""},
        {R"({"running": {}})", std::nullopt, "invalid type: map, expected unit"},
        {R"({"running": 1})", std::nullopt, "invalid type: integer `1`, expected unit"},
        {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"({"running": null, "failed": null})", std::nullopt,
         "invalid value: map, expected map with a single key"},
        {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected string or map"},
        {R"(0)", std::nullopt, "invalid type: integer `0`, expected string or map"},
        {R"(["running"])", std::nullopt, "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases) {
        // The state is placed in a record with only the required id, so a failure can come from
        // nothing but the state.
        const auto read =
            api::read<Sample>(Json::parse(std::string(R"({"id": "a", "state": )") + c.state + "}"));
        // The text is compared only in rows without an activity; in the others it is empty and
        // unused.
        if (c.activity) {
            ASSERT_TRUE(read) << c.state << ": " << read.error().text;
            EXPECT_EQ(read->state, *c.activity) << c.state;
        } else {
            ASSERT_FALSE(read) << c.state;
            EXPECT_EQ(read.error().text, c.text) << c.state;
        }
    }
}

// Integers are accepted, and values too large for a float become infinity with their sign instead
// of an error. The largest 64-bit integer has no exact float and rounds to 2 to the power of 64,
// as the literal beside it does.
TEST(RecordReader, ReadsFloatsToTheNearest32BitValue) {
    struct Case {
        const char* height;
        float value;
    };
    const Case cases[] = {
        {"240", 240.0f},
        {"-3", -3.0f},
        {"0.1", 0.1f},
        {"18446744073709551615", 18446744073709551615.0f},
        {"1e300", std::numeric_limits<float>::infinity()},
        {"-1e300", -std::numeric_limits<float>::infinity()},
        {"3.4028235e38", std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        const auto read = api::read<Sample>(
            Json::parse(std::string(R"({"id": "a", "height": )") + c.height + "}"));
        ASSERT_TRUE(read) << c.height;
        // Exact equality works without a tolerance because both sides are rounded to the nearest
        // float.
        EXPECT_EQ(read->height, c.value) << c.height;
    }
}

// A list is read all or nothing: one bad element among a hundred gives an error and no partial
// list.
TEST(RecordReader, ListWithOneBadElementFailsWhole) {
    Json list = Json::array();
    // The double braces make an object with one key, such as {"name": "n0"}, and not an array of
    // two strings.
    for (int i = 0; i < 100; ++i) list.push_back({{"name", "n" + std::to_string(i)}});
    // Reading the intact list first shows that the later failure comes from the erased name alone.
    ASSERT_TRUE(api::read_list<Inner>(list));
    EXPECT_EQ(api::read_list<Inner>(list)->size(), 100u);
    // The bad element sits well inside the list, so checking just the first or last one would miss
    // it. The message names the missing field but not the element's index.
    list[56].erase("name");
    const auto read = api::read_list<Inner>(list);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "missing field `name`");
    EXPECT_EQ(api::read_list<Inner>(Json::object()).error().text,
              "invalid type: map, expected a sequence");
}

}  // namespace
