/*
 * Feeds made-up poll answers to apply_poll and checks the live run it updates. Events apply in
 * order: calls and approvals add steps, later events find their step by id, and the batch it
 * returns tells whether an approval came, whether to reload and whether the partial reply changed.
 * The live run is the state that carries over between polls, so several tests send more than one
 * to the same run.
 */
#include "conversation/run_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using state::StepState;

// Sets just the type and the id. The other fields keep their defaults, which also makes it fit for
// events without a tool.
api::RunEvent event(std::string type, std::string id) {
    api::RunEvent e;
    e.type = std::move(type);
    e.id = std::move(id);
    return e;
}

// The arguments are raw JSON text and are not checked here, so a test can pass text that doesn't
// parse.
api::RunEvent call(std::string id, std::string tool, std::string arguments,
                   std::optional<std::string> computer = std::nullopt) {
    api::RunEvent e = event("tool_call", std::move(id));
    e.tool = std::move(tool);
    e.arguments = std::move(arguments);
    e.computer = std::move(computer);
    return e;
}

// The tool is left out by default because a result finds its step by id. It matters for the
// decision to reload.
api::RunEvent result(std::string id, std::optional<std::string> output, bool error = false,
                     std::optional<std::string> tool = std::nullopt) {
    api::RunEvent e = event("tool_result", std::move(id));
    e.output = std::move(output);
    e.is_error = error;
    e.tool = std::move(tool);
    return e;
}

// Leaving out the partial text gives no value, which is different from passing an empty one.
api::RunStatus poll(std::vector<api::RunEvent> events, std::optional<std::string> partial = {}) {
    api::RunStatus status;
    status.status = state::Activity::Running;
    status.events = std::move(events);
    status.partial = std::move(partial);
    return status;
}

TEST(RunEvents, AToolCallBecomesAStepInWords) {
    struct Case {
        const char* name;
        api::RunEvent event;
        const char* what;
        const char* call;
        const char* where;
        StepState status;
    };
    const std::string long_command(200, 'x');
    // The title is the intention if that is text, else the first text among command, path, query
    // and url, else the tool's name. Values of another type are passed over: an intention of 7
    // gives way to the command, and with a command of 1 and a null path the query is used. The
    // call line holds that same argument even when the intention supplies the title.
    const Case cases[] = {
        {"intention on one line",
         call("a", "bash", R"({"call_intention": "  List\n the\t\tfiles  "})"), "List the files",
         "", "bash", StepState::Running},
        {"on a computer",
         call("a", "bash", R"({"call_intention": "List", "command": "ls -la"})", "devbox"), "List",
         "ls -la", "bash on devbox", StepState::Running},
        {"the command when no intention",
         call("a", "bash", R"({"call_intention": 7, "command": "ls\n  -la"})"), "ls -la", "ls -la",
         "bash", StepState::Running},
        {"the first text of command, path, query, url",
         call("a", "web", R"({"command": 1, "path": null, "query": "cats", "url": "x"})"), "cats",
         "cats", "web", StepState::Running},
        {"neither: the tool", call("a", "think", R"({"other": "x"})"), "think", "", "think",
         StepState::Running},
        {"arguments that don't read", call("a", "bash", "{not json"), "bash", "", "bash",
         StepState::Running},
        {"arguments that are no object", call("a", "bash", R"(["ls"])"), "bash", "", "bash",
         StepState::Running},
        {"no tool at all", event("tool_call", "a"), "", "", "", StepState::Running},
        {"a long command, cut", call("a", "bash", R"({"command": ")" + long_command + R"("})"),
         nullptr, nullptr, "bash", StepState::Running},
        {"an approval waits",
         [] {
             // No call came before this approval, so the step has to be built from the approval's
             // own tool and arguments.
             api::RunEvent e = call("a", "bash", R"({"command": "git push"})");
             e.type = "approval";
             return e;
         }(),
         "git push", "git push", "bash", StepState::Awaiting},
    };
    for (const Case& c : cases) {
        state::Following::Run live{"run", "", {}};
        conversation::apply_poll(live, poll({c.event}));
        ASSERT_EQ(live.steps.size(), 1u) << c.name;
        const api::Step& step = live.steps[0];
        EXPECT_EQ(step.id, "a") << c.name;
        // A null title marks the long command. Its 200 characters are cut to 119 and an ellipsis,
        // 120 in all.
        if (c.what) {
            EXPECT_EQ(step.what, c.what) << c.name;
            EXPECT_EQ(step.call, c.call) << c.name;
        } else {
            EXPECT_EQ(step.call, std::string(119, 'x') + "\u2026") << c.name;
            EXPECT_EQ(step.what, step.call) << c.name;
        }
        EXPECT_EQ(step.where, c.where) << c.name;
        EXPECT_EQ(step.status, c.status) << c.name;
        EXPECT_FALSE(step.output) << c.name;
    }
}

TEST(RunEvents, BatchesApplyInOrderToTheLiveSteps) {
    api::Step given;
    given.what = "Push the branch";
    given.call = "git push";
    given.where = "bash on devbox";
    // Given as running on purpose: the approval has to turn it into awaiting. The step has no id
    // of its own and must get the event's.
    given.status = StepState::Running;
    api::RunEvent approval_with_step = event("approval", "b");
    approval_with_step.step = given;

    struct Case {
        const char* name;
        std::vector<api::RunEvent> events;
        // id and status of each live step after the batch
        std::vector<std::pair<std::string, StepState>> steps;
        // The approval flag tells that an approval came in this batch, so it stays set even if a
        // decision in the same batch has settled it.
        bool approval, reload;
    };
    // A repeated id doesn't add a step, and a decision moves a step from awaiting to running but
    // leaves a finished one alone. Text clears the steps before it, so of a, text, b only b
    // remains. A result of bash, job_stop or kiln_run asks for a reload even if it has no step
    // here.
    const Case cases[] = {
        {"a call seen again adds nothing",
         {call("a", "bash", "{}"), call("a", "bash", R"({"command": "other"})")},
         {{"a", StepState::Running}},
         false,
         false},
        {"an approval for a known step marks it awaiting, a decision runs it again",
         {call("a", "bash", "{}"), event("approval", "a")},
         {{"a", StepState::Awaiting}},
         true,
         false},
        {"decision",
         {call("a", "bash", "{}"), event("approval", "a"), event("decision", "a")},
         {{"a", StepState::Running}},
         true,
         false},
        {"a decision leaves a step that isn't waiting",
         {call("a", "bash", "{}"), result("a", "ok"), event("decision", "a")},
         {{"a", StepState::Done}},
         false,
         false},
        {"an approval bringing its step",
         {approval_with_step},
         {{"b", StepState::Awaiting}},
         true,
         false},
        {"results find their step; an error fails it",
         {call("a", "bash", "{}"), call("b", "bash", "{}"), result("b", "boom", true),
          result("a", "fine")},
         {{"a", StepState::Done}, {"b", StepState::Failed}},
         false,
         false},
        {"a result for no step changes nothing", {result("zz", "x")}, {}, false, false},
        {"text empties the steps and reloads",
         {call("a", "bash", "{}"), event("text", "t"), call("b", "bash", "{}")},
         {{"b", StepState::Running}},
         false,
         true},
        {"results of bash, job_stop and kiln_run reload",
         {result("x", "", false, "bash")},
         {},
         false,
         true},
        {"job_stop", {result("x", "", false, "job_stop")}, {}, false, true},
        {"kiln_run", {result("x", "", false, "kiln_run")}, {}, false, true},
        {"other tools don't", {result("x", "", false, "web")}, {}, false, false},
        {"kinds it doesn't know are passed over",
         {event("started", "r"), event("usage", "a"), call("a", "bash", "{}"),
          event("heartbeat", "a")},
         {{"a", StepState::Running}},
         false,
         false},
    };
    for (const Case& c : cases) {
        // A new run for each case, so that no steps are left over from the one before.
        state::Following::Run live{"run", "", {}};
        const conversation::Batch batch = conversation::apply_poll(live, poll(c.events));
        // Stops the test on a wrong count, because the loop indexes the live steps by the expected
        // number.
        ASSERT_EQ(live.steps.size(), c.steps.size()) << c.name;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(live.steps[i].id, c.steps[i].first) << c.name << " " << i;
            EXPECT_EQ(live.steps[i].status, c.steps[i].second) << c.name << " " << i;
        }
        EXPECT_EQ(batch.approval, c.approval) << c.name;
        EXPECT_EQ(batch.reload, c.reload) << c.name;
    }
}

TEST(RunEvents, AResultKeepsItsOutputClippedOrNone) {
    const std::string exactly(2000, 'o');
    // In UTF-8 this is 2003 bytes, so a cut by bytes would fall elsewhere. After 2000 characters
    // one é is left out and the ellipsis is added on top of the limit.
    const std::string longer = std::string(1999, 'o') + "\u00e9\u00e9";  // 2001 characters
    struct Case {
        std::optional<std::string> output;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(), std::nullopt},
        {exactly, exactly},
        {longer, std::string(1999, 'o') + "\u00e9\u2026"},
    };
    for (const Case& c : cases) {
        state::Following::Run live{"run", "", {}};
        // The step starts with an output, which shows that a later result without one, or with an
        // empty one, clears it and doesn't leave the old text.
        conversation::apply_poll(live, poll({call("a", "bash", "{}"), result("a", "earlier")}));
        conversation::apply_poll(live, poll({result("a", c.output)}));
        EXPECT_EQ(live.steps.at(0).output, c.kept) << c.output.value_or("(none)").size();
    }
}

TEST(RunEvents, ThePartialReplyIsTakenAndItsChangeTold) {
    state::Following::Run live{"run", "", {}};
    // The run starts with an empty partial text, so a poll without one changes nothing.
    EXPECT_FALSE(conversation::apply_poll(live, poll({})).partial_changed);
    EXPECT_TRUE(conversation::apply_poll(live, poll({}, "Hel")).partial_changed);
    EXPECT_EQ(live.partial, "Hel");
    EXPECT_FALSE(conversation::apply_poll(live, poll({}, "Hel")).partial_changed);
    EXPECT_TRUE(conversation::apply_poll(live, poll({}, "Hello")).partial_changed);
    // No partial text counts as the empty one.
    EXPECT_TRUE(conversation::apply_poll(live, poll({})).partial_changed);
    EXPECT_EQ(live.partial, "");
}

}  // namespace
