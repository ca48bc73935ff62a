/*
 * Checks how the messenger pane, its rows, tiles and update offers are read from JSON, in object
 * and array form, and which text comes with a failure. The helpers reads and failure give the
 * value or the error text to compare. The equality test matters to code that compares an old list
 * with a new one, because a change in a single nested field has to count as a difference.
 */
#include "api/messenger.h"

#include <gtest/gtest.h>

#include "reading.h"

#include <string>

namespace {

using api::Json;

// The row expected when only the five required fields are given; the optional ones are empty and
// there are no threads.
const api::MessengerRow kBare{
    "a1", "Ada", "ada.example", state::Activity::Quiet, "idle", {}, {}, {}, {}, {}};

TEST(Messenger, ReadsThePaneAndItsRows) {
    EXPECT_EQ(reads<api::Messenger>(R"({"on": false, "rows": []})"), api::Messenger{});
    EXPECT_EQ(reads<api::Messenger>(R"([true, []])"), (api::Messenger{true, {}}));

    struct Case {
        const char* json;
        api::MessengerRow row;
    };
    // A state that isn't known, such as "Running" with a capital, reads as Quiet instead of
    // failing. In the array form, null stands for a missing optional field, and the closing list
    // of threads may be left out, giving nine elements. A list of threads can mix objects and
    // arrays.
    const Case cases[] = {
        {R"({"name": "a1", "label": "Ada", "handle": "ada.example", "state": "quiet",
             "line": "idle"})",
         kBare},
        {R"(["a1", "Ada", "ada.example", "quiet", "idle", null, null, null, null])", kBare},
        {R"({"name": "a1", "label": "Ada", "handle": "ada.example", "state": "Running",
             "line": "idle"})",
         kBare},
        {R"({"name": "a1", "label": "Ada", "handle": "ada.example", "state": "running",
             "line": "Working", "when": "2 min ago", "avatar": "/avatar/a1", "thread": "t1",
             "incoming": "m9", "threads": [{"rkey": "t1", "name": "Plan", "when": "now"},
             ["t0", "Old", "yesterday"]]})",
         {"a1",
          "Ada",
          "ada.example",
          state::Activity::Running,
          "Working",
          "2 min ago",
          "/avatar/a1",
          "t1",
          "m9",
          {{"t1", "Plan", "now"}, {"t0", "Old", "yesterday"}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(reads<api::MessengerRow>(c.json), c.row) << c.json;
}

TEST(Messenger, FailsWithTheExactText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Leniency has its limits. An unknown state word is accepted, but a missing or null state is
    // not. threads may be absent but not null, and one incomplete thread fails the whole pane. The
    // second row case lacks both label and line, and label is the one named.
    const Case cases[] = {
        {R"({"rows": []})", "missing field `on`"},
        {R"({"on": true})", "missing field `rows`"},
        {R"([true])", "invalid length 1, expected struct Messenger with 2 elements"},
        {R"({"on": true, "rows": [{"name": "a", "handle": "h", "state": "quiet"}]})",
         "missing field `label`"},
        {R"({"on": true, "rows": [{"name": "a", "label": "l", "handle": "h", "line": "x"}]})",
         "missing field `state`"},
        {R"({"on": true, "rows": [["a1", "Ada", "ada.example", "quiet", "idle"]]})",
         "invalid length 5, expected struct MessengerRow with 10 elements"},
        {R"({"on": true, "rows": [{"name": "a", "label": "l", "handle": "h", "state": "quiet",
             "line": "x", "threads": null}]})",
         "invalid type: null, expected a sequence"},
        {R"({"on": true, "rows": [{"name": "a", "label": "l", "handle": "h", "state": "quiet",
             "line": "x", "threads": ["t1"]}]})",
         "invalid type: string \"t1\", expected struct MessengerThread"},
        {R"({"on": true, "rows": [{"name": "a", "label": "l", "handle": "h", "state": "quiet",
             "line": "x", "threads": [{"rkey": "t1", "name": "n"}]}]})",
         "missing field `when`"},
        {R"({"on": true, "rows": [{"name": "a", "label": "l", "handle": "h", "state": null,
             "line": "x"}]})",
         "invalid type: null, expected string or map"},
        {R"({"on": "yes", "rows": []})", "invalid type: string \"yes\", expected a boolean"},
        {R"([true, [], 1])", "invalid length 3, expected fewer elements in array"},
    };
    // Row errors are read through the whole pane, which shows that the inner text comes out
    // unchanged, with no path put before it.
    for (const auto& c : cases) EXPECT_EQ(failure<api::Messenger>(c.json), c.text) << c.json;
}

TEST(Messenger, RowListsAreEqualOnlyWithEveryFieldInOrder) {
    api::MessengerRow a = kBare;
    a.threads = {{"t1", "Plan", "now"}};
    api::MessengerRow b = kBare;
    b.name = "a2";
    const std::vector<api::MessengerRow> rows = {a, b};

    // Each check below begins from a fresh copy, so one difference at a time decides the result.
    auto changed = rows;
    EXPECT_EQ(rows, changed);
    // The change sits two levels down, in a thread inside a row, and still has to make the lists
    // differ.
    changed[0].threads[0].when = "1 min ago";
    EXPECT_NE(rows, changed);
    EXPECT_NE(rows, (std::vector<api::MessengerRow>{b, a}));
    changed = rows;
    // An incoming that is an empty string is not the same as none.
    changed[1].incoming = "";
    EXPECT_NE(rows, changed);
    changed = rows;
    changed[1].state = state::Activity::Waiting;
    EXPECT_NE(rows, changed);
}

TEST(Tile, ReadsAnyNumberAsItsHeight) {
    struct Case {
        const char* height;
        float value;
    };
    // These values have an exact float form, so comparing with == is sound. Whole, fractional and
    // negative numbers are all accepted as a height.
    const Case cases[] = {{"240", 240.0f}, {"240.5", 240.5f}, {"-12", -12.0f}, {"0.25", 0.25f}};
    for (const auto& c : cases) {
        // The height goes in without quotes, so each case reaches the reader as a JSON number: 240
        // as an integer, 240.5 as a float.
        const auto tile = reads<api::Tile>(std::string(R"({"name": "chart", "html": "<p>", )") +
                                           R"("height": )" + c.height + "}");
        EXPECT_EQ(tile, (api::Tile{"chart", c.value, "<p>"})) << c.height;
    }
    // The array form follows the order name, height, html, unlike the object text above, where
    // html comes before height.
    EXPECT_EQ(reads<api::Tile>(R"(["chart", 10, "<p>"])"), (api::Tile{"chart", 10.0f, "<p>"}));
    // A number in quotes isn't converted, and the text names f32 as the expected type.
    EXPECT_EQ(failure<api::Tile>(R"({"name": "c", "height": "240", "html": ""})"),
              "invalid type: string \"240\", expected f32");
    EXPECT_EQ(failure<api::Tile>(R"({"name": "c", "html": ""})"), "missing field `height`");
    EXPECT_EQ(failure<api::Tile>(R"(["c", 1])"),
              "invalid length 2, expected struct Tile with 3 elements");
}

TEST(Update, NeedsAllFourFields) {
    EXPECT_EQ(reads<api::Update>(R"({"version": "0.0.17", "url": "/download", "label": "New",
        "detail": "Restart to update"})"),
              (api::Update{"0.0.17", "/download", "New", "Restart to update"}));
    EXPECT_EQ(reads<api::Update>(R"(["1", "/d", "l", "d"])"), (api::Update{"1", "/d", "l", "d"}));
    // The reader itself reports the missing field. It is desktop_update that takes such an offer
    // as no offer, so the strict reading here doesn't make that call fail.
    EXPECT_EQ(failure<api::Update>(R"({"version": "1", "url": "/d", "label": "l"})"),
              "missing field `detail`");
    EXPECT_EQ(failure<api::Update>(R"(["1", "/d", "l"])"),
              "invalid length 3, expected struct Update with 4 elements");
    EXPECT_EQ(failure<api::Update>(R"("0.0.17")"),
              "invalid type: string \"0.0.17\", expected struct Update");
}

}  // namespace
