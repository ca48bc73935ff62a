/*
 * Drives agent runs over HTTP: a prompt is posted, its run is polled from a cursor until it is no
 * longer "running", and the thread's stored items are compared with what the polls showed. The run
 * and thread ids that come back from send key the later polls, stops and thread reads. To reach an
 * approval, the tests call service.follow with a predicate that looks for an approval event
 * through of_type. Where a state has to be read mid-run, the pacing is stretched, the send is held
 * back or the run is left waiting at an approval, so that the read lands before the run moves on.
 */
#include "harness.h"

#include <future>

namespace devservice_test {
namespace {

// Returns the response with its accepted, run and thread fields. A status other than 200 is
// recorded but doesn't end the test, since ASSERT can't be used in a function that returns a
// value. message_id() runs anew on each call that leaves id out, so a repeated message needs an id
// passed by the caller.
Json send(Running& service, const std::string& agent, const std::string& prompt,
          std::optional<std::string> thread = std::nullopt, const std::string& id = message_id()) {
    Json body{{"agent", agent}, {"prompt", prompt}, {"clientMessageId", id}, {"via", "desktop"}};
    // Without a thread the key is left out altogether, not sent as null.
    if (thread) body["thread"] = *thread;
    const Got got = service.post("ai.velmora.agent.run", body);
    EXPECT_EQ(got.status, 200) << got.body;
    return got.json;
}

Json items(Running& service, const std::string& agent, const std::string& thread) {
    return service.get("ai.velmora.thread.getItems", {{"agent", agent}, {"thread", thread}}).json;
}

// Keeps the order of the events, so [0] is the earliest match and back() the latest. No match
// gives an empty array, on which size() and empty() work but [0] and back() must not be used.
Json of_type(const Json& events, const std::string& type) {
    Json out = Json::array();
    for (const auto& e : events)
        if (e["type"] == type) out.push_back(e);
    return out;
}

TEST(DevServiceRuns, ARunGrowsItsReplyAndEndsInTheThread) {
    // Slow enough that the thread is still read mid-run on a busy machine.
    devservice::Options options;
    options.pacing.time_scale = 0.25;
    Running service(options);
    const Json started = send(service, "juniper", "Plan my week");
    EXPECT_EQ(started["accepted"], "new");
    EXPECT_EQ(started["since"], 0);
    const std::string run = started["run"], thread = started["thread"];

    // Read before the first poll: the prompt is already stored while the reply isn't, and the
    // thread names the run that is working on it.
    const Json during = items(service, "juniper", thread);
    EXPECT_EQ(during["run"], run);
    ASSERT_EQ(during["items"].size(), 1u);
    EXPECT_EQ(during["items"][0]["kind"], "you");
    EXPECT_EQ(during["items"][0]["text"], "Plan my week");
    EXPECT_EQ(
        service.get("ai.velmora.thread.list", {{"agent", "juniper"}}).json["threads"][0]["rkey"],
        thread);

    // Partial replies only ever grow, and every tool call gets its result.
    std::string partial;
    // The cursor moves to next after each poll, so events collects the log piece by piece. The
    // partial comes whole in each poll and replaces the one before.
    uint64_t since = 0;
    Json events = Json::array();
    // 2000 rounds with 5 ms between them give a run about ten seconds plus request time; one that
    // never ends then fails the checks below instead of hanging the test.
    for (int i = 0; i < 2000; ++i) {
        const Json poll =
            service.get("ai.velmora.agent.getRun", {{"run", run}, {"since", std::to_string(since)}})
                .json;
        const std::string now = poll["partial"];
        // rfind from position 0 can match only at the start, so this is a prefix test: "Mon" then
        // "Monday" passes, "Mon" then "Tue" gives npos. The empty partial of the first round is a
        // prefix of anything.
        EXPECT_EQ(now.rfind(partial, 0), 0u) << "partial shrank: " << partial << " -> " << now;
        partial = now;
        for (const auto& e : poll["events"]) events.push_back(e);
        since = poll["next"];
        // Checked after the events and the partial are taken, because the poll that reports the
        // end can carry the last of both.
        if (poll["status"] != "running") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Json calls = of_type(events, "tool_call"), results = of_type(events, "tool_result");
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(results.size(), 2u);
    // Pairs calls and results by position, so results must come in the order of their calls. The
    // arguments are a string holding JSON and need a parse of their own.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i]["id"], results[i]["id"]);
        EXPECT_TRUE(
            Json::parse(calls[i]["arguments"].get<std::string>()).contains("call_intention"));
        EXPECT_EQ(results[i]["isError"], false);
    }
    EXPECT_EQ(of_type(events, "approval").size(), 0u);
    EXPECT_EQ(events.back()["type"], "text");
    // The finished reply must contain a Markdown code fence and a table.
    EXPECT_NE(partial.find("```"), std::string::npos);
    EXPECT_NE(partial.find("|---|"), std::string::npos);

    const Json after = items(service, "juniper", thread);
    // contains is true even for a null value, so the key itself has to be gone once the run has
    // ended.
    EXPECT_FALSE(after.contains("run"));
    ASSERT_EQ(after["items"].size(), 2u);
    EXPECT_EQ(after["items"][1]["kind"], "reply");
    EXPECT_EQ(after["items"][1]["text"], partial);
    // A call and its result make one step together: two of each give two steps, not four.
    EXPECT_EQ(after["items"][1]["steps"].size(), 2u);

    // A poll from a cursor past the end has nothing new.
    const Json late = service.get("ai.velmora.agent.getRun", {{"run", run}, {"since", "999"}}).json;
    EXPECT_EQ(late["events"], Json::array());
    EXPECT_EQ(late["status"], "quiet");
}

// Plays the same held push twice, once allowed and once refused. A refusal doesn't abort the run:
// it still ends quiet with a reply, but the held call gets an error result and its step is failed.
// Each pass starts its own service, so the second doesn't meet the thread and the answer of the
// first.
TEST(DevServiceRuns, AnApprovalHoldsTheRunUntilAnswered) {
    struct Case {
        bool approved;
        const char* step_status;
        bool error;
    };
    for (const Case c : {Case{true, "done", false}, Case{false, "failed", true}}) {
        Running service;
        // The thread id is chosen here so that this run's approval can be picked out of the
        // agent's list further down.
        const Json started = send(service, "atlas", "Push my branch", std::string("3kzatlas0001"));
        const std::string run = started["run"];
        const Json held = service.follow(
            run, [](const Json& s) { return !of_type(s["events"], "approval").empty(); });
        ASSERT_EQ(held["status"], "running");
        const Json approval = of_type(held["events"], "approval")[0];
        EXPECT_EQ(approval["step"]["status"], "awaiting");

        // A held thread has both keys: run is still set, and waiting tells what holds it up.
        const Json history = items(service, "atlas", "3kzatlas0001");
        EXPECT_EQ(history["run"], run);
        EXPECT_EQ(history["waiting"]["tag"], "approval");
        EXPECT_EQ(
            service.get("ai.velmora.thread.list", {{"agent", "atlas"}}).json["threads"][0]["state"],
            "waiting");

        const Json list =
            service.get("ai.velmora.approval.list", {{"agent", "atlas"}}).json["approvals"];
        // The list can hold approvals of other threads, so the match is by thread. The default ""
        // keeps an entry without that key from throwing. If none matches, uri stays empty and the
        // test stops before it answers.
        std::string uri;
        for (const auto& a : list)
            if (a.value("thread", "") == "3kzatlas0001") uri = a["uri"];
        ASSERT_FALSE(uri.empty()) << list.dump();

        // Held: time passes, nothing new comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Polling from 0 gives the whole log again, so an equal count means no event was added
        // during the 200 ms.
        const Json still =
            service.get("ai.velmora.agent.getRun", {{"run", run}, {"since", "0"}}).json;
        EXPECT_EQ(still["events"].size(), held["events"].size());

        const Json answer{
            {"agent", "atlas"}, {"request", uri}, {"approved", c.approved}, {"via", "desktop"}};
        ASSERT_EQ(service.post("ai.velmora.approval.answer", answer).status, 200);
        // The same body a second time is refused: an approval takes one answer. The single
        // decision event checked below shows that the refused answer left no trace in the run.
        EXPECT_EQ(service.post("ai.velmora.approval.answer", answer).json["error"], "NotWaiting");

        const Json end = service.follow(run);
        EXPECT_EQ(end["status"], "quiet");
        ASSERT_EQ(of_type(end["events"], "decision").size(), 1u);
        // The approval carries the id of the tool call it holds, which ties this last result to
        // the answer.
        const Json result = of_type(end["events"], "tool_result").back();
        EXPECT_EQ(result["id"], approval["id"]);
        EXPECT_EQ(result["isError"], c.error);
        const Json reply = items(service, "atlas", "3kzatlas0001")["items"].back();
        EXPECT_EQ(reply["steps"].back()["status"], c.step_status);
        EXPECT_FALSE(items(service, "atlas", "3kzatlas0001").contains("waiting"));
    }
}

// An answer with always set covers the agent's later runs too, so the second prompt runs to its
// end with nobody answering.
TEST(DevServiceRuns, AlwaysAllowSkipsLaterApprovals) {
    Running service;
    const std::string first = send(service, "atlas", "Push")["run"];
    const Json held = service.follow(
        first, [](const Json& s) { return !of_type(s["events"], "approval").empty(); });
    // Takes the last entry, so this relies on the newest approval coming last in the list.
    const std::string uri = service.get("ai.velmora.approval.list", {{"agent", "atlas"}})
                                .json["approvals"]
                                .back()["uri"];
    ASSERT_EQ(service
                  .post("ai.velmora.approval.answer", {{"agent", "atlas"},
                                                       {"request", uri},
                                                       {"approved", true},
                                                       {"via", "desktop"},
                                                       {"always", true}})
                  .status,
              200);
    // Waits for the first run to end before the second prompt is sent.
    service.follow(first);
    const Json second = service.follow(send(service, "atlas", "Push again")["run"]);
    EXPECT_EQ(of_type(second["events"], "approval").size(), 0u);
    // A run that left out the push would have no approval either; two results show that both tool
    // calls were carried out.
    EXPECT_EQ(of_type(second["events"], "tool_result").size(), 2u);
}

// A stop takes effect at once: the very next poll says quiet, without a follow. What was written
// so far is stored as a reply with an error string, and the step that was awaiting an answer
// counts as failed.
TEST(DevServiceRuns, StoppingEndsTheRunWithWhatWasWritten) {
    Running service;
    const Json started = send(service, "atlas", "Take your time");
    const std::string run = started["run"];
    // Held at the approval the text stands still, so the partial seen here can be compared exactly
    // with the reply stored after the stop.
    const Json held = service.follow(
        run, [](const Json& s) { return !of_type(s["events"], "approval").empty(); });
    ASSERT_EQ(service.post("ai.velmora.agent.stopRun", {{"run", run}}).status, 200);
    const Json poll = service.get("ai.velmora.agent.getRun", {{"run", run}, {"since", "0"}}).json;
    EXPECT_EQ(poll["status"], "quiet");
    const Json history = items(service, "atlas", started["thread"]);
    EXPECT_FALSE(history.contains("run"));
    EXPECT_FALSE(history.contains("waiting"));
    const Json reply = history["items"].back();
    EXPECT_EQ(reply["kind"], "reply");
    EXPECT_TRUE(reply["error"].is_string());
    EXPECT_EQ(reply["text"], held["partial"]);
    EXPECT_EQ(reply["steps"].back()["status"], "failed");
    // Stopping again is harmless; the approval it waited for is gone.
    EXPECT_EQ(service.post("ai.velmora.agent.stopRun", {{"run", run}}).status, 200);
    const Json approvals =
        service.get("ai.velmora.approval.list", {{"agent", "atlas"}}).json["approvals"];
    for (const auto& a : approvals) EXPECT_NE(a.value("thread", ""), started["thread"]);
}

// While the first send is being handled, its message id is a conflict; once it has been answered,
// the same id is a duplicate that returns the first run and thread.
TEST(DevServiceRuns, AMessageIdIsTakenOnce) {
    devservice::Options options;
    // The hold and the head start are generous so the second send meets the first even when
    // the machine is busy running every other test at once.
    options.faults.send_hold_ms = 4000;
    Running service(options);
    const std::string id = message_id();
    // launch::async starts the send on its own thread now; a deferred one would wait for get().
    // The captured references stay valid on an early exit as well, because the future is destroyed
    // before service and id and waits for its thread.
    auto first = std::async(std::launch::async,
                            [&] { return send(service, "juniper", "Once", std::nullopt, id); });
    // With a 1000 ms head start on a 4000 ms hold, the second send has about three seconds in
    // which to meet the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Posts directly because send would record the expected 409 as a failure.
    const Got busy = service.post(
        "ai.velmora.agent.run",
        {{"agent", "juniper"}, {"prompt", "Once"}, {"clientMessageId", id}, {"via", "desktop"}});
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.json["error"], "ClientMessageConflict");
    EXPECT_NE(busy.json["message"].get<std::string>().find("is being sent"), std::string::npos);
    EXPECT_EQ(busy.headers.find("retry-after")->second, "1");

    const Json taken = first.get();
    const Json again = send(service, "juniper", "Once", std::nullopt, id);
    EXPECT_EQ(again["accepted"], "duplicate");
    EXPECT_EQ(again["run"], taken["run"]);
    EXPECT_EQ(again["thread"], taken["thread"]);
    // A prompt stored again by the duplicate would add an item here.
    EXPECT_EQ(items(service, "juniper", taken["thread"])["items"].size(), 1u);
}

TEST(DevServiceRuns, AgentsShowWhatTheirRunsDo) {
    // Slow enough that the run is still before its approval when the states are read.
    devservice::Options options;
    options.pacing.time_scale = 0.75;
    Running service(options);
    // Makes quill ask first, so that its push stops at an approval and the waiting state can be
    // seen.
    ASSERT_EQ(
        service.post("ai.velmora.agent.setApproval", {{"agent", "quill"}, {"approval", "ask"}})
            .status,
        200);
    // Reads the state from the home page and from the messenger rows and expects them to agree. An
    // agent missing from both would agree as "absent", so callers must still compare the result
    // with a real state.
    auto state_of = [&](const std::string& agent) {
        const Json home =
            service.get("ai.velmora.home.get", {{"agent", "atlas"}, {"zone", "UTC"}}).json;
        const Json rows = service.get("ai.velmora.messenger.get").json["rows"];
        std::string from_home = "absent", from_rows = "absent";
        for (const auto& e : home["agents"])
            if (e["name"] == agent) from_home = e["state"];
        for (const auto& e : rows)
            if (e["name"] == agent) from_rows = e["state"];
        EXPECT_EQ(from_home, from_rows) << agent;
        return from_home;
    };
    EXPECT_EQ(state_of("quill"), "quiet");
    const std::string run = send(service, "quill", "Push")["run"];
    EXPECT_EQ(state_of("quill"), "running");
    service.follow(run, [](const Json& s) { return !of_type(s["events"], "approval").empty(); });
    EXPECT_EQ(state_of("quill"), "waiting");
    EXPECT_EQ(state_of("juniper"), "quiet");
    service.post("ai.velmora.agent.stopRun", {{"run", run}});
    EXPECT_EQ(state_of("quill"), "quiet");

    const Json rows = service.get("ai.velmora.messenger.get").json["rows"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["avatar"].get<std::string>().rfind("/avatar/", 0), 0u);
}

}  // namespace
}  // namespace devservice_test

namespace devservice_test {
namespace {

// With per_poll set, a run advances by polls and not by the clock, so two fresh services must give
// the same batches in the same order. The first pass records them and the second is compared.
TEST(DevServiceRuns, StepsPerPollGiveTheSameBatchesEveryTime) {
    devservice::Options options;
    options.pacing.per_poll = 1;
    std::vector<std::string> first;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Running service(options);
        const std::string run = send(service, "juniper", "Plan my week")["run"];
        // If time counted, events would pile up during this sleep and the first batch would hold
        // more than "started ".
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time plays no part
        std::vector<std::string> batches;
        uint64_t since = 0;
        std::string partial;
        int grew = 0;
        for (int i = 0; i < 200; ++i) {
            const Json poll = service
                                  .get("ai.velmora.agent.getRun",
                                       {{"run", run}, {"since", std::to_string(since)}})
                                  .json;
            // Joins the event types of one poll, each followed by a space. A poll without events
            // adds an empty string, so the comparison also covers how many polls passed between
            // events.
            std::string batch;
            for (const auto& e : poll["events"]) batch += e["type"].get<std::string>() + " ";
            batches.push_back(batch);
            // The comparison adds 1 when the text changed and 0 when it didn't.
            grew += poll["partial"] != partial;
            partial = poll["partial"];
            since = poll["next"];
            if (poll["status"] != "running") break;
        }
        EXPECT_EQ(batches.front(), "started ");
        EXPECT_EQ(batches[1], "tool_call ");
        EXPECT_EQ(batches[2], "tool_result ");
        EXPECT_GT(grew, 5) << "the reply grows over many polls";
        if (attempt == 0)
            first = batches;
        else
            EXPECT_EQ(batches, first);
    }
}

// Once runs are forgotten, a poll gets 404 and the thread stops naming the run, so a reader of the
// thread isn't sent after a run that is gone.
TEST(DevServiceRuns, AForgottenRunIsNotFound) {
    Running service;
    const std::string run = send(service, "juniper", "Vanish")["run"];
    const std::string thread =
        service.get("ai.velmora.thread.list", {{"agent", "juniper"}}).json["threads"][0]["rkey"];
    ASSERT_EQ(service.post_path("/dev/forget-runs", Json::object()).status, 200);
    const Got poll = service.get("ai.velmora.agent.getRun", {{"run", run}, {"since", "0"}});
    EXPECT_EQ(poll.status, 404);
    EXPECT_EQ(poll.json["error"], "RunNotFound");
    EXPECT_FALSE(items(service, "juniper", thread).contains("run"));
}

}  // namespace
}  // namespace devservice_test
