/*
 * Checks that api::each maps a list through a function in parallel, at most six calls at a time,
 * and gives the results back in the order of the items. The first test uses a counter and a
 * condition variable shared by the calls to prove that a chunk really overlaps. The second runs
 * real requests through one shared client, and the third makes calls throw. Failures have to stay
 * in their own slot and leave the neighbours alone.
 */
#include "api/each.h"
#include "api/client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::LoopbackServer;

// Makes "item-0", "item-1" and so on; a count of 0 gives an empty list. The prefix is five
// characters long, which is why the callers take the number from substr(5).
std::vector<std::string> numbered(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back("item-" + std::to_string(i));
    return items;
}

TEST(Each, RunsInChunksOfSixAndKeepsTheOrderOfTheItems) {
    struct Case {
        int items;
        std::vector<int> chunks;
    };
    for (const auto& c :
         {Case{0, {}}, Case{1, {1}}, Case{6, {6}}, Case{7, {6, 1}}, Case{13, {6, 6, 1}}}) {
        std::mutex mutex;
        std::condition_variable changed;
        // These are shared by the parallel calls and guarded by the mutex. running goes down again
        // when a call ends, while begun only grows, so begun can tell how far the starts have
        // come.
        int running = 0, most = 0, begun = 0;
        bool all_together = true;
        std::vector<std::string> started;
        const auto items = numbered(c.items);
        const auto results = api::each(items, [&](const std::string& item) {
            const int index = std::stoi(item.substr(5));
            {
                std::unique_lock lock(mutex);
                most = std::max(most, ++running);
                started.push_back(item);
                ++begun;
                changed.notify_all();
                // Every call of a chunk runs at the same time as the others of its chunk.
                const int chunk_end = std::min(6 * (index / 6 + 1), c.items);
                // Waiting releases the lock, so the other calls can get in and count themselves.
                // With 13 items, index 7 waits until 12 have begun and index 12 until min(18, 13)
                // = 13. The time limit turns a missing overlap into a failed check; without it,
                // calls run one by one would hang here for good.
                if (!changed.wait_for(lock, 5s, [&] { return begun >= chunk_end; })) {
                    all_together = false;
                }
            }
            // Later items end first.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * (6 - index % 6)));
            {
                std::lock_guard guard(mutex);
                // The count drops only after the sleep, which is done without the lock so that the
                // calls of a chunk can sleep side by side. Index 0 sleeps 18 ms and index 5 only 3
                // ms, so results stored in order of completion would come out reversed.
                --running;
            }
            return item + "!";
        });
        ASSERT_EQ(results.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(results[i], items[i] + "!");
        EXPECT_LE(most, 6);
        EXPECT_TRUE(all_together) << c.items;
        // A chunk starts only after the one before it has ended.
        for (std::size_t chunk = 0, at = 0; chunk < c.chunks.size(); at += c.chunks[chunk++]) {
            // Takes the stretch of starts that belongs to this chunk: for 13 items the stretches
            // begin at 0, 6 and 12. An item that started too early would land in the wrong
            // stretch.
            std::vector<std::string> in(started.begin() + at,
                                        started.begin() + at + c.chunks[chunk]);
            // Starts within a chunk may come in any order, so they are sorted before comparing.
            // The number is compared because as text "item-10" sorts before "item-9".
            std::sort(in.begin(), in.end(), [](const std::string& a, const std::string& b) {
                return std::stoi(a.substr(5)) < std::stoi(b.substr(5));
            });
            EXPECT_EQ(in, std::vector<std::string>(items.begin() + at,
                                                   items.begin() + at + c.chunks[chunk]));
        }
    }
}

TEST(Each, AFailureStaysInItsSlotAgainstTheService) {
    LoopbackServer server;
    server.on("GET", "/xrpc/ai.velmora.approval.list",
              [](const httplib::Request& request, httplib::Response& response) {
                  const std::string agent = request.get_param_value("agent");
                  // Uneven delays: the first agents answer last.
                  std::this_thread::sleep_for(std::chrono::milliseconds(agent == "a0" ? 120 : 10));
                  // One agent in the middle of the first chunk fails, with successful ones on both
                  // sides.
                  if (agent == "a2") {
                      response.status = 500;
                      return;
                  }
                  response.set_content(R"({"approvals":[{"uri":"u-)" + agent + R"("}]})",
                                       "application/json");
              });
    const api::Client client({server.url(), "did:plc:me", "tok", "me", ""});
    const std::vector<std::string> agents = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
    const auto results =
        api::each(agents, [&](const std::string& agent) { return client.approvals(agent); });
    ASSERT_EQ(results.size(), agents.size());
    for (std::size_t i = 0; i < agents.size(); ++i) {
        if (agents[i] == "a2") {
            ASSERT_FALSE(results[i]);
            EXPECT_EQ(results[i].error().find<api::Refused>()->status, 500);
            continue;
        }
        ASSERT_TRUE(results[i]) << agents[i];
        ASSERT_EQ(results[i]->size(), 1u);
        EXPECT_EQ((*results[i])[0].uri, "u-" + agents[i]);
        // The answer holds only a uri, so the agent has to be filled in from the call's argument.
        EXPECT_EQ((*results[i])[0].agent, agents[i]);
    }
    // One shared client: the second chunk reuses the first chunk's connections.
    EXPECT_LE(server.connections(), 6u);

    // The server was given no answer for this call. The function returns an optional instead of a
    // Result, which shows that each works with both, and a failed call becomes an empty slot.
    const auto modes = api::each(agents, [&](const std::string& agent) {
        const auto mode = client.permissions(agent);
        return mode ? std::optional(*mode) : std::nullopt;
    });
    EXPECT_EQ(modes.size(), agents.size());
    EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [](const auto& m) { return !m; }));
}

TEST(Each, ACallThatThrowsKeepsItsPlace) {
    const auto items = numbered(8);
    // What a throw turns into depends on the return type: nullopt for an optional here, a failed
    // Result below. In both cases the exception doesn't reach the caller and the list keeps its
    // length.
    const auto optional = api::each(items, [](const std::string& item) -> std::optional<int> {
        if (item == "item-3") throw std::runtime_error("broken");
        return static_cast<int>(item.size());
    });
    ASSERT_EQ(optional.size(), 8u);
    EXPECT_EQ(optional[3], std::nullopt);
    // The item after the throwing one still has its own value: "item-4" is six characters long.
    EXPECT_EQ(optional[4], 6);

    const auto results = api::each(items, [](const std::string& item) -> api::Result<int> {
        if (item == "item-0") throw std::runtime_error("broken");
        return 1;
    });
    ASSERT_EQ(results.size(), 8u);
    EXPECT_FALSE(results[0]);
    EXPECT_TRUE(results[1]);
}

}  // namespace
