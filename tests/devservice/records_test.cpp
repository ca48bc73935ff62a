// Every answer of the stand-in service reads cleanly through the client's own records.
#include "api/records.h"
#include "harness.h"

#include <set>

namespace devservice_test {
namespace {

// Reads one record and reports a failure with the reader's error and the whole JSON. It then
// returns an empty T instead of stopping, so one bad answer doesn't hide the ones after it;
// callers that index into the result need their own ASSERT.
template <class T>
T read_ok(const Json& json, const std::string& what) {
    auto read = api::read<T>(json);
    EXPECT_TRUE(read.has_value()) << what << ": " << (read ? "" : read.error().text) << "\n"
                                  << json.dump();
    return read ? *read : T{};
}

// The same for an array: a failed read gives an empty list, so loops over it simply do nothing.
template <class T>
std::vector<T> read_list_ok(const Json& json, const std::string& what) {
    auto read = api::read_list<T>(json);
    EXPECT_TRUE(read.has_value()) << what << ": " << (read ? "" : read.error().text) << "\n"
                                  << json.dump();
    return read ? *read : std::vector<T>{};
}

// Walks the fixture as a client would: the session names the agents, each agent's list names its
// threads, and each thread is opened by the rkey from that list. Whatever the fixture gains later
// is therefore read here too.
TEST(DevServiceRecords, EveryFixtureAnswerReads) {
    devservice::Options options;
    // Needed for the last check, which reads the update member of the release answer.
    options.offer_update = true;
    Running service(options);
    const auto session =
        read_ok<api::Session>(service.get("ai.velmora.session.get").json, "session");
    ASSERT_EQ(session.agents.size(), 3u);
    EXPECT_EQ(session.agent_labels.size(), 3u);

    std::set<size_t> kinds;  // turn variants met across the fixture
    bool steps = false, waiting = false, kiln = false;
    for (const auto& agent : session.agents) {
        read_ok<api::Home>(
            service.get("ai.velmora.home.get", {{"agent", agent}, {"zone", "UTC"}}).json,
            "home " + agent);
        const auto threads = read_list_ok<api::ThreadInfo>(
            service.get("ai.velmora.thread.list", {{"agent", agent}, {"zone", "UTC"}})
                .json["threads"],
            "threads " + agent);
        for (const auto& thread : threads) {
            const auto history = read_ok<api::History>(
                service
                    .get("ai.velmora.thread.getItems", {{"agent", agent}, {"thread", thread.rkey}})
                    .json,
                "items " + thread.rkey);
            for (const auto& turn : history.items) {
                // The index tells which alternative of the variant the turn holds, so the set's
                // size counts the distinct kinds.
                kinds.insert(turn.item.index());
                // reply() gives a null pointer for other kinds of turn, so it is tested before its
                // steps are read.
                if (turn.reply() && !turn.reply()->steps.empty()) steps = true;
            }
            // Gathered with or across all threads: one thread with a waiting approval is enough,
            // and likewise for Kiln jobs.
            waiting |= history.waiting.has_value();
            kiln |= !history.kiln_jobs.empty();
        }
        const Json described = service.get("ai.velmora.agent.describe", {{"agent", agent}}).json;
        read_list_ok<api::MemoryBlock>(described["blocks"], "memory " + agent);
        read_ok<api::Picker>(service.get("ai.velmora.model.picker", {{"agent", agent}}).json,
                             "picker " + agent);
        read_list_ok<api::Approval>(
            service.get("ai.velmora.approval.list", {{"agent", agent}}).json["approvals"],
            "approvals " + agent);
        // The routine list is read one by one by the client; here every element must read.
        read_list_ok<api::Routine>(
            service.get("ai.velmora.routines.list", {{"agent", agent}}).json["machines"],
            "routines " + agent);
    }
    EXPECT_EQ(kinds.size(), 4u) << "the fixture holds every kind of turn";
    // Guards the walk itself: without steps, a waiting approval and a Kiln job in the fixture,
    // those records would pass without ever having been read.
    EXPECT_TRUE(steps && waiting && kiln);

    const auto messenger =
        read_ok<api::Messenger>(service.get("ai.velmora.messenger.get").json, "messenger");
    EXPECT_EQ(messenger.rows.size(), 3u);
    read_ok<api::Tile>(
        service
            .get("ai.velmora.tile.get",
                 {{"agent", "atlas"},
                  {"uri", "at://did:plc:atlas3hb2c4d5e6f7g8h9j0k/ing.dasl.masl/release-checklist"}})
            .json,
        "tile");
    read_ok<api::Update>(
        service.get_path("/desktop/release.json?platform=macos&version=0.0.16").json["update"],
        "update");
}

// Follows one run from its start to its end, reading both the run and its thread at each poll, so
// that half-finished states must fit the records too. The run asks for an approval on the way,
// which the test grants.
TEST(DevServiceRecords, EveryStageOfARunReads) {
    Running service;
    const Json sent = service
                          .post("ai.velmora.agent.run", {{"agent", "atlas"},
                                                         {"prompt", "Push it"},
                                                         {"clientMessageId", message_id()},
                                                         {"via", "desktop"}})
                          .json;
    const auto started = read_ok<api::Started>(sent, "started");
    std::set<std::string> types;
    // Polling starts at the position the start answer gave and moves on with each answer's next.
    uint64_t since = started.since;
    bool answered = false;
    // A bound in place of a deadline: 2000 rounds with 5 ms of sleep give the run at least ten
    // seconds before the checks below fail.
    for (int i = 0; i < 2000; ++i) {
        const auto status = read_ok<api::RunStatus>(
            service
                .get("ai.velmora.agent.getRun",
                     {{"run", started.run}, {"since", std::to_string(since)}})
                .json,
            "run");
        read_ok<api::History>(
            service
                .get("ai.velmora.thread.getItems", {{"agent", "atlas"}, {"thread", started.thread}})
                .json,
            "items during the run");
        for (const auto& event : status.events) types.insert(event.type);
        since = status.next;
        // The set keeps "approval" once it has been seen, so the flag is what stops later rounds
        // from answering again.
        if (types.count("approval") && !answered) {
            const auto approvals = read_list_ok<api::Approval>(
                service.get("ai.velmora.approval.list", {{"agent", "atlas"}}).json["approvals"],
                "approvals");
            // back() on an empty list is undefined, so the test stops here if nothing is waiting.
            ASSERT_FALSE(approvals.empty());
            ASSERT_EQ(service
                          .post("ai.velmora.approval.answer", {{"agent", "atlas"},
                                                               {"request", approvals.back().uri},
                                                               {"approved", true},
                                                               {"via", "desktop"}})
                          .status,
                      200);
            answered = true;
        }
        // Comes after the events were collected, so those that arrive with the final status are
        // counted.
        if (status.status != state::Activity::Running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Checks that each type appeared at some point; their order isn't looked at.
    for (const char* type : {"tool_call", "tool_result", "approval", "decision", "text"})
        EXPECT_TRUE(types.count(type)) << type;
    const auto history = read_ok<api::History>(
        service.get("ai.velmora.thread.getItems", {{"agent", "atlas"}, {"thread", started.thread}})
            .json,
        "items");
    // The run opened a new thread, which holds just the prompt and its reply.
    ASSERT_EQ(history.items.size(), 2u);
    // The next line goes through this pointer, so a last turn that isn't a reply has to end the
    // test here.
    ASSERT_NE(history.items.back().reply(), nullptr);
    EXPECT_EQ(history.items.back().reply()->steps.size(), 2u);
}

}  // namespace
}  // namespace devservice_test
