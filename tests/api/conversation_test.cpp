/*
 * Checks how a conversation is read from JSON: a thread's history with its turns and steps, the
 * answer to a sent message, and a poll of a run. Tables pair JSON with the expected value or the
 * exact error text, and the value tests assert that `api::read` succeeded before they look inside.
 * A turn picks its variant by `kind` and then reads the other fields for that variant. The last
 * test covers the state in which following a run starts.
 */
#include "api/conversation.h"
#include "state/following.h"

#include <gtest/gtest.h>

#include "reading.h"

#include <string>

namespace {

using api::Json;
using api::Turn;

TEST(History, ReadsAThreadWithOnlyItems) {
    // Only `items` is needed in an object, and unknown keys are skipped with all they hold. The
    // array form is stricter: `run` and `waiting` must have their places, even as null, and only
    // the job list at the end may be left off.
    const char* cases[] = {
        R"({"items": []})",
        R"({"items": [], "run": null, "waiting": null})",
        R"({"items": [], "unknown": {"run": "r"}})",
        R"([[], null, null])",
        R"([[], null, null, []])",
    };
    for (const char* json : cases) {
        const auto read = api::read<api::History>(Json::parse(json));
        ASSERT_TRUE(read) << json << ": " << read.error().text;
        EXPECT_EQ(*read, api::History{}) << json;
    }
}

TEST(History, ReadsEveryMember) {
    // The members come in another order than in the array form, and the reply has `text` before
    // `kind`, because an object may give its keys in any order. The job list and `items` each mix
    // both forms.
    const auto read = api::read<api::History>(Json::parse(R"({
        "kilnJobs": [{"job": "j", "computer": "c", "label": "l", "interactive": true,
                      "running": false}, ["j2", "c2", "l2", false, true]],
        "waiting": {"label": "Approve?", "tag": "approval"},
        "run": "run-1",
        "items": [
            {"kind": "you", "text": "hi", "clientMessageId": "m1", "images": 2},
            {"text": "**hello**", "kind": "reply", "calls": 1, "errorTone": "soft",
             "steps": [{"what": "Read", "call": "cat a", "status": "running", "output": "x"}]},
            ["routine", "Daily", "Sum up"],
            {"kind": "task", "title": "T", "outcome": "O", "reply": "R"}
        ]})"));
    ASSERT_TRUE(read) << read.error().text;
    api::History want;
    want.run = "run-1";
    want.waiting = api::Waiting{"Approve?", "approval"};
    want.kiln_jobs = {{"j", "c", "l", true, false}, {"j2", "c2", "l2", false, true}};
    // Each inner value names the variant, and the outer `Turn` wraps it. Fields missing in the
    // JSON appear here as empty text or none.
    want.items = {
        Turn{Turn::You{"hi", "m1", std::nullopt, 2}},
        Turn{Turn::Reply{"**hello**",
                         {{"Read", "cat a", "", state::StepState::Running, "x", ""}},
                         1,
                         std::nullopt,
                         "soft"}},
        Turn{Turn::Routine{"Daily", "Sum up"}},
        Turn{Turn::Task{"T", "O", "R"}},
    };
    EXPECT_EQ(*read, want);
}

TEST(Turn, ReadsEachVariantInBothForms) {
    struct Case {
        const char* json;
        Turn turn;
    };
    // In the array form `kind` takes the first place and the variant's fields follow: ["you", "a",
    // "m", "me", 3] gives `text` "a", `clientMessageId` "m", `from` "me" and `images` 3. A reply
    // needs nothing besides its kind.
    const Case cases[] = {
        {R"({"kind": "reply"})", Turn{Turn::Reply{}}},
        {R"(["reply"])", Turn{Turn::Reply{}}},
        {R"({"text": "a", "kind": "you"})", Turn{Turn::You{"a", {}, {}, 0}}},
        {R"(["you", "a"])", Turn{Turn::You{"a", {}, {}, 0}}},
        {R"(["you", "a", "m", "me", 3])", Turn{Turn::You{"a", "m", "me", 3}}},
        {R"({"kind": "you", "text": "a", "from": null, "clientMessageId": null})",
         Turn{Turn::You{"a", {}, {}, 0}}},
        {R"({"kind": "routine", "name": "n", "goal": "g"})", Turn{Turn::Routine{"n", "g"}}},
        {R"(["task", "t", "o", "r"])", Turn{Turn::Task{"t", "o", "r"}}},
        // Inside a turn a step's state may be a one-key object holding an empty object.
        {R"({"kind": "reply", "steps": [{"status": {"failed": {}}}, {"status": {"x": null}}]})",
         Turn{Turn::Reply{"", {{"", "", "", state::StepState::Failed, {}, ""}, {}}, 0, {}, {}}}},
    };
    for (const auto& c : cases) {
        const auto read = api::read<Turn>(Json::parse(c.json));
        ASSERT_TRUE(read) << c.json << ": " << read.error().text;
        EXPECT_EQ(*read, c.turn) << c.json;
    }
}

TEST(Turn, FailsWithTheExactText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Fields are judged by the named variant alone: a routine that carries the fields of a task
    // still fails for lack of `name`. The lengths in the array errors leave out the kind, so
    // ["you"] has length 0, and a task with four values after its kind has length 4. An image
    // count must be written as a whole number from zero up, so 2.0 fails as well as -2.
    const Case cases[] = {
        {R"({"text": "a"})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"({"kind": "note", "text": "a"})",
         "unknown variant `note`, expected one of `you`, `reply`, `routine`, `task`"},
        {R"(["Reply"])",
         "unknown variant `Reply`, expected one of `you`, `reply`, `routine`, `task`"},
        {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind": null})", "invalid type: null, expected variant identifier"},
        {R"([true])", "invalid type: boolean `true`, expected variant identifier"},
        {R"("you")", "invalid type: string \"you\", expected internally tagged enum Turn"},
        {R"(null)", "invalid type: null, expected internally tagged enum Turn"},
        {R"({"kind": "routine", "title": "t", "outcome": "o", "reply": "r"})",
         "missing field `name`"},
        {R"({"kind": "task", "title": "t", "reply": "r"})", "missing field `outcome`"},
        {R"({"kind": "you"})", "missing field `text`"},
        {R"({"kind": "you", "text": "a", "images": 2.0})",
         "invalid type: floating point `2.0`, expected usize"},
        {R"({"kind": "you", "text": "a", "images": -2})",
         "invalid value: integer `-2`, expected usize"},
        {R"(["you"])", "invalid length 0, expected struct variant Turn::You with 4 elements"},
        {R"(["routine", "n"])",
         "invalid length 1, expected struct variant Turn::Routine with 2 elements"},
        {R"(["task", "t", "o", "r", "x"])", "invalid length 4, expected fewer elements in array"},
        {R"({"kind": "reply", "steps": ["x"]})",
         "invalid type: string \"x\", expected struct Step"},
        {R"({"kind": "reply", "steps": [{"status": {"done": 1}}]})",
         "invalid type: integer `1`, expected unit"},
        {R"({"kind": "reply", "steps": null})", "invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<Turn>(c.json), c.text) << c.json;
}

TEST(History, OneBadItemFailsTheWholeThread) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Nothing is read in part: in the second case the first item is good, but the next has an
    // unknown kind and the whole history fails. Two places are too few for an array, as `waiting`
    // is then absent, and five are too many.
    const Case cases[] = {
        {R"({})", "missing field `items`"},
        {R"({"items": [{"kind": "reply"}, {"kind": "note"}]})",
         "unknown variant `note`, expected one of `you`, `reply`, `routine`, `task`"},
        {R"({"items": [], "kilnJobs": [{"job": "j", "computer": "c", "label": "l",
             "running": true}]})",
         "missing field `interactive`"},
        {R"({"items": [], "waiting": {"label": "l"}})", "missing field `tag`"},
        {R"({"items": [], "waiting": "l"})", "invalid type: string \"l\", expected struct Waiting"},
        {R"({"items": [], "run": 5})", "invalid type: integer `5`, expected a string"},
        {R"([[]])", "invalid length 1, expected struct History with 4 elements"},
        {R"([[], null])", "invalid length 2, expected struct History with 4 elements"},
        {R"([[], null, null, [], 0])", "invalid length 5, expected fewer elements in array"},
        {R"(3)", "invalid type: integer `3`, expected struct History"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::History>(c.json), c.text) << c.json;
}

TEST(Step, DefaultsEveryFieldAndFallsBackToDone) {
    struct Case {
        const char* json;
        api::Step step;
    };
    // A word that is no step state falls back to Done, and case counts, so "Running" falls back
    // too. The `id` key is not read, so a step from JSON has an empty id.
    const Case cases[] = {
        {R"({})", {}},
        {R"([])", {}},
        {R"({"status": "waiting"})", {"", "", "", state::StepState::Done, {}, ""}},
        {R"({"status": "Running"})", {"", "", "", state::StepState::Done, {}, ""}},
        {R"({"status": "awaiting"})", {"", "", "", state::StepState::Awaiting, {}, ""}},
        {R"({"status": {"running": null}})", {"", "", "", state::StepState::Running, {}, ""}},
        {R"(["w", "c", "h", "failed", "o"])", {"w", "c", "h", state::StepState::Failed, "o", ""}},
        {R"({"id": "e1", "what": "w"})", {"w", "", "", state::StepState::Done, {}, ""}},
    };
    for (const auto& c : cases) {
        const auto read = api::read<api::Step>(Json::parse(c.json));
        ASSERT_TRUE(read) << c.json << ": " << read.error().text;
        EXPECT_EQ(*read, c.step) << c.json;
    }
    // Outside a turn, the one-key object form holds null only.
    EXPECT_EQ(failure<api::Step>(R"({"status": {"done": {}}})"),
              "invalid type: map, expected unit");
    // An unknown word falls back, but a null state is an error.
    EXPECT_EQ(failure<api::Step>(R"({"status": null})"),
              "invalid type: null, expected string or map");
}

TEST(Turn, EqualityComparesVariantsFieldsAndSteps) {
    // Builds steps that differ only in output and id, the two step fields varied below.
    const auto step = [](const char* output, const char* id) {
        return api::Step{"w", "c", "", state::StepState::Done, std::string(output), id};
    };
    const auto reply = [](std::vector<api::Step> steps) {
        return Turn{Turn::Reply{"t", std::move(steps), 0, {}, {}}};
    };
    const std::vector<Turn> list = {Turn{Turn::You{"a", {}, {}, 0}}, reply({step("x", "")})};
    // The equal list is built anew, so the match rests on contents and not on shared objects.
    EXPECT_EQ(list, (std::vector<Turn>{Turn{Turn::You{"a", {}, {}, 0}}, reply({step("x", "")})}));
    // A step's output, its live id, the order of turns, and the variant all count.
    EXPECT_NE(list, (std::vector<Turn>{Turn{Turn::You{"a", {}, {}, 0}}, reply({step("y", "")})}));
    EXPECT_NE(list, (std::vector<Turn>{Turn{Turn::You{"a", {}, {}, 0}}, reply({step("x", "e")})}));
    EXPECT_NE(list, (std::vector<Turn>{list[1], list[0]}));
    EXPECT_NE(reply({}), reply({step("x", "")}));
    // The first two fields hold the same texts and the third is empty, so only the variant tells
    // them apart.
    EXPECT_NE((Turn{Turn::Routine{"a", "b"}}), (Turn{Turn::Task{"a", "b", ""}}));
    // No message id differs from an empty one.
    EXPECT_NE((Turn{Turn::You{"a", {}, {}, 0}}), (Turn{Turn::You{"a", "", {}, 0}}));

    // A step read from JSON never equals a live step with an id.
    const auto read = api::read<api::Step>(Json::parse(R"({"what": "w", "call": "c",
        "output": "x"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, step("x", ""));
    EXPECT_NE(*read, step("x", "e1"));
}

TEST(Started, ReadsTheAnswerToASentMessage) {
    // `run` may be empty. The first field and `since` fall back to empty text and 0 when they are
    // left out.
    const auto read = api::read<api::Started>(Json::parse(R"({"run": "", "thread": "t"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (api::Started{"", "", "t", 0}));
    const auto full = api::read<api::Started>(Json::parse(R"(["ok", "r", "t", 12])"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (api::Started{"ok", "r", "t", 12}));
    EXPECT_EQ(failure<api::Started>(R"({"run": "r"})"), "missing field `thread`");
    // The array ends before `thread`, which is required, so it fails although its first two places
    // are good.
    EXPECT_EQ(failure<api::Started>(R"(["ok", "r"])"),
              "invalid length 2, expected struct Started with 4 elements");
    EXPECT_EQ(failure<api::Started>(R"({"run": "r", "thread": "t", "since": -4})"),
              "invalid value: integer `-4`, expected u64");
}

TEST(RunStatus, ReadsAPoll) {
    struct Case {
        const char* json;
        api::RunStatus status;
    };
    api::RunStatus with_events;
    with_events.status = state::Activity::Running;
    with_events.next = 9;
    with_events.partial = "so far";
    // The second event's step has an empty id although the event's own id is e1: reading doesn't
    // pass the id down. The arguments stay a text that happens to hold JSON and are not parsed.
    with_events.events = {
        {"text", "", {}, {}, {}, {}, {}, false},
        {"tool_call",
         "e1",
         api::Step{"w", "", "", state::StepState::Running, {}, ""},
         "shell",
         R"({"cmd":"ls"})",
         "mac",
         {},
         false},
        {"tool_result", "e1", {}, {}, {}, {}, "out", true},
    };
    // The word "done" is read as Quiet. A status alone is enough in both forms. In the last event
    // the four nulls hold the places of the fields it lacks, so that the output and the error flag
    // land in the right ones.
    const Case cases[] = {
        {R"({"status": "running"})", {state::Activity::Running, {}, 0, {}}},
        {R"({"status": "done"})", {state::Activity::Quiet, {}, 0, {}}},
        {R"({"status": "failed", "partial": null})", {state::Activity::Failed, {}, 0, {}}},
        {R"(["waiting"])", {state::Activity::Waiting, {}, 0, {}}},
        {R"({"status": "running", "next": 9, "partial": "so far", "events": [
             {"type": "text"},
             {"type": "tool_call", "id": "e1", "step": {"what": "w", "status": "running"},
              "tool": "shell", "arguments": "{\"cmd\":\"ls\"}", "computer": "mac"},
             ["tool_result", "e1", null, null, null, null, "out", true]]})",
         with_events},
    };
    for (const auto& c : cases) {
        const auto read = api::read<api::RunStatus>(Json::parse(c.json));
        ASSERT_TRUE(read) << c.json << ": " << read.error().text;
        EXPECT_EQ(*read, c.status) << c.json;
    }
}

TEST(RunStatus, FailsWithTheExactText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // An event given as an array can't stop after four places, though the object form may leave
    // the same fields out. The text "(read)" is what `failure` gives when reading succeeds: an
    // empty array is a valid step with all defaults. A null status fails, unlike a null `partial`.
    const Case cases[] = {
        {R"({"events": []})", "missing field `status`"},
        {R"({"status": null})", "invalid type: null, expected string or map"},
        {R"({"status": "running", "next": 1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"status": "running", "events": [{"id": "e"}]})", "missing field `type`"},
        {R"({"status": "running", "events": [["text", "e", null, null]]})",
         "invalid length 4, expected struct RunEvent with 8 elements"},
        {R"({"status": "running", "events": [{"type": "t", "isError": "yes"}]})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"status": "running", "events": [{"type": "t", "step": []}]})", "(read)"},
        {R"({"status": "running", "events": [{"type": "t", "step": "s"}]})",
         "invalid type: string \"s\", expected struct Step"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<api::RunStatus>(c.json), c.text) << c.json;
}

TEST(Following, StartsWithTheRunAndNothingElse) {
    const auto following = state::Following::start("run-1");
    // Stops the test if no run is held, since the next lines follow the pointer.
    ASSERT_NE(following.run(), nullptr);
    EXPECT_EQ(following.run()->run, "run-1");
    EXPECT_EQ(following.run()->partial, "");
    EXPECT_TRUE(following.run()->steps.empty());
    // A default value follows nothing and is idle, while `Lost` is a state of its own with its own
    // query.
    EXPECT_TRUE(state::Following{}.idle());
    EXPECT_TRUE(state::Following{state::Following::Lost{}}.lost());
}

}  // namespace
