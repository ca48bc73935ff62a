#include <chrono>
#include <map>

#include "flow_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

constexpr int kThreads = 5;
constexpr int kMessages = 200;
// Bounded in time as well as in count: a run that needs longer than this has gone wrong.
constexpr auto kLongest = 90s;

// 200 messages over 5 threads while a tenth of all requests fail in the ways a service fails:
// 503s, connections dropped before or after the request was carried out, rate limits the client
// waits out by itself, and rate limits that fail the message until Retry is pressed. Every
// message arrives once, and each thread's messages in the order they were written.
TEST_F(FlowTest, ManyMessagesUnderFaultsArriveOnceAndInOrder) {
    devservice::Options options;
    options.pacing.time_scale = 0;  // runs end as soon as they start
    start_service(options);
    signed_in_pane();
    std::vector<std::string> rkeys;
    for (int t = 0; t < kThreads; ++t) {
        const api::Json started =
            service_post("ai.velmora.agent.run", {{"agent", kAgent},
                                                  {"prompt", "thread " + std::to_string(t)},
                                                  {"clientMessageId", "soak-" + std::to_string(t)},
                                                  {"via", "desktop"}});
        ASSERT_TRUE(started.is_object());
        rkeys.push_back(started["thread"]);
    }
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent(kAgent, c); });
    open();
    draw();
    // The first sends of the first round meet a rate limit the client does not wait out, so
    // some messages are sure to need Retry; after that the faults fall at random.
    faults({{"throttled", kThreads}, {"only", "ai.velmora.agent.run"}});
    const api::Json at_random{{"share503", 0.03},       {"shareDrop", 0.02},
                              {"shareDropAfter", 0.02}, {"shareRateLimited", 0.02},
                              {"shareThrottled", 0.01}, {"retryAfter", 1}};

    // Rounds over the threads, a few messages at a time in each: they queue up behind the one
    // on its way, and go out while the next thread is being written to.
    std::map<std::string, std::vector<std::string>> written;
    constexpr int kRounds = 5, kEach = kMessages / kThreads / kRounds;
    int n = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round == 1) faults(at_random);
        for (const std::string& rkey : rkeys) {
            with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.open_at(rkey, false, c); });
            draw();  // the composer follows the thread
            for (int k = 0; k < kEach; ++k) {
                const std::string text = "message " + std::to_string(n++);
                read().composer.update(
                    cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
                        input::ViewHost host(nullptr, icx);
                        input.set_text(text, host);
                    });
                with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.send(c); });
                written[rkey].push_back(text);
            }
        }
    }
    ASSERT_EQ(n, kMessages);

    const auto deadline = std::chrono::steady_clock::now() + kLongest;
    int retried = 0;
    while (!read().workspace.queues.empty() && std::chrono::steady_clock::now() < deadline) {
        cx.advance_clock(3s);
        // Retry every message that failed, as a person would.
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            std::vector<std::pair<workspace::Address, std::string>> failed;
            for (const auto& [address, queue] : p.workspace.queues)
                if (queue.failure) failed.emplace_back(address, queue.head.id);
            for (const auto& [address, id] : failed) {
                if (auto again = p.workspace.retry(address, id)) {
                    ++retried;
                    p.deliver(address, std::move(*again), c);
                }
            }
        });
    }
    faults(api::Json::object());
    EXPECT_TRUE(read().workspace.queues.empty()) << "every message confirmed in time";
    EXPECT_TRUE(read().signed_in);

    for (const auto& rkey : rkeys) {
        std::vector<std::string> got;
        for (int tries = 0; tries < 20 && got.empty(); ++tries) got = said(rkey);
        ASSERT_FALSE(got.empty()) << rkey;
        got.erase(got.begin());  // the message that began the thread
        EXPECT_EQ(got, written[rkey]) << rkey;
    }
    EXPECT_GT(requests(" 503"), 0u);
    EXPECT_GT(requests(" dropped"), 0u);
    EXPECT_GE(retried, kThreads - 1);
    RecordProperty("retried", retried);
    RecordProperty("answered503", static_cast<int>(requests(" 503")));
    RecordProperty("answered429", static_cast<int>(requests(" 429")));
    RecordProperty("dropped", static_cast<int>(requests(" dropped")));
    RecordProperty("requests", static_cast<int>(requests("/xrpc/")));
}

}  // namespace
}  // namespace pane_test
