// The soak: many messages over ten threads of three agents while a tenth of the requests fail,
// runs sped up, the asking agent's approvals answered from their notifications, and the
// program's resident memory read every second. Nothing may be lost or doubled, the memory must
// stay flat once warm, and the program must end as it should.
//
// `./dev test` runs a short one; VELMORA_SOAK_MESSAGES=500 runs the long one (it prints its
// figures).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "e2e/session.h"

namespace e2e {
namespace {

// Faults the client is built to ride out (never "unauthorized": a sign-out drops queues by
// design): 503s, dropped connections before and after the work, and rate limits with a wait.
const Json kFaults = {{"share503", 0.03},
                      {"shareDrop", 0.03},
                      {"shareDropAfter", 0.02},
                      {"shareRateLimited", 0.02},
                      {"retryAfter", 1}};

class Soak : public EndToEnd {
protected:
    std::vector<std::string> service_options() const override { return {"--time-scale", "0.05"}; }
};

struct Thread {
    char agent_key;  // '1' Atlas (asks first), '2' Juniper, '3' Quill
    std::string agent;
    std::string tag;  // in its name and every message, found by the palette
    std::string rkey;
    std::vector<std::string> sent;
};

// Resident memory read once a second on a thread of its own.
class MemorySampler {
public:
    explicit MemorySampler(const Program& program)
        : thread_([this, &program] {
              while (!stop_) {
                  const long kib = program.rss_kib();
                  {
                      std::lock_guard lock(mutex_);
                      if (kib > 0) samples_.push_back(kib);
                  }
                  for (int i = 0; i < 20 && !stop_; ++i) std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~MemorySampler() { finish(); }
    std::vector<long> finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<long> samples_;
    std::thread thread_;
};

long median(std::vector<long> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST_F(Soak, ManyMessagesUnderFaultsArriveOnceEachWithFlatMemory) {
    const char* wanted = std::getenv("VELMORA_SOAK_MESSAGES");
    const int messages = std::max(10, wanted ? std::atoi(wanted) : 60);
    const int per_batch = messages >= 100 ? 5 : 3;

    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
    ASSERT_TRUE(service.post("/dev/faults", kFaults).is_object());
    const auto started = std::chrono::steady_clock::now();
    MemorySampler sampler(program);
    const Rect window = program.bounds();
    auto& daemon = seat.notifications();
    size_t answered_notifications = 0;
    // Every new approval notification is answered with its Allow, as a person would.
    const auto answer_notifications = [&] {
        const size_t posted = daemon.calls_of("Notify").size();
        for (; answered_notifications < posted; ++answered_notifications)
            daemon.emit_action(static_cast<unsigned>(answered_notifications + 1), "allow");
    };

    std::vector<Thread> threads;
    const char keys[] = {'1', '1', '1', '1', '2', '2', '2', '3', '3', '3'};
    const char* names[] = {"atlas", "juniper", "quill"};
    for (int i = 0; i < 10; ++i) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "kx%02d", i);
        threads.push_back({keys[i], names[keys[i] - '1'], tag, {}, {}});
    }

    // Each thread begins as a new thread with its first message, then takes batches in turn.
    char current_agent = 0;
    int sent = 0;
    const auto switch_agent = [&](const Thread& t) {
        if (current_agent == t.agent_key) return;
        ASSERT_TRUE(program.keys(std::string("ctrl+") + t.agent_key));
        current_agent = t.agent_key;
    };
    const auto send = [&](Thread& t) {
        char text[48];
        std::snprintf(text, sizeof text, "%s m%03d", t.tag.c_str(), sent + 1);
        ASSERT_TRUE(program.type(text));
        ASSERT_TRUE(program.keys("Return"));
        t.sent.push_back(text);
        ++sent;
    };
    for (Thread& t : threads) {
        switch_agent(t);
        ASSERT_TRUE(program.keys("ctrl+n"));
        const Picture header = program.picture().crop(Layout::header_start(window));
        send(t);
        // Its first message names it: the header changes once the service gave it its id.
        ASSERT_TRUE(eventually([&] {
            for (const Json& m : service.received())
                if (m["text"] == t.sent.front() && m["taken"] == 1) t.rkey = m["thread"];
            return !t.rkey.empty() &&
                   program.picture().crop(Layout::header_start(window)).difference(header) > 0;
        })) << t.tag
            << " never started: " << program.shot("no-start-" + t.tag);
        answer_notifications();
    }
    while (sent < messages) {
        for (Thread& t : threads) {
            if (sent >= messages) break;
            switch_agent(t);
            // The palette finds the thread by its name; the history is read when it opens.
            const Picture header = program.picture().crop(Layout::header_start(window));
            const size_t reads = service.count("thread.getItems");
            ASSERT_TRUE(program.keys("ctrl+k"));
            ASSERT_TRUE(program.type(t.tag));
            ASSERT_TRUE(program.keys("Return"));
            ASSERT_TRUE(eventually([&] {
                return service.count("thread.getItems") > reads &&
                       program.picture().crop(Layout::header_start(window)).difference(header) > 0;
            })) << t.tag
                << " didn't open: " << program.shot("no-open-" + t.tag);
            for (int i = 0; i < per_batch && sent < messages; ++i) send(t);
            answer_notifications();
            ASSERT_TRUE(program.running()) << "the program ended: " << program.errors();
        }
    }
    const auto typed = std::chrono::steady_clock::now();

    // Every message is taken, and every run ends. An approval without a notification (one
    // already there at the first look, which is not announced) or whose answer a fault lost is
    // answered at the service after a while, as from another device.
    int answered_elsewhere = 0;
    const bool all_taken = eventually(
        [&] {
            answer_notifications();
            size_t taken = 0;
            for (const Json& m : service.received()) taken += m["taken"] == 1;
            return taken == static_cast<size_t>(messages);
        },
        300s);
    service.post("/dev/faults", Json::object());
    const bool all_ended = eventually(
        [&] {
            answer_notifications();
            const Json waiting = service.call("ai.velmora.approval.list", {{"agent", "atlas"}});
            if (!waiting.is_object()) return false;
            if (!waiting["approvals"].empty() &&
                std::chrono::steady_clock::now() - typed > std::chrono::seconds(30)) {
                for (const Json& a : waiting["approvals"]) {
                    service.call_post(
                        "ai.velmora.approval.answer",
                        {{"agent", "atlas"}, {"request", a["uri"]}, {"approved", true}});
                    ++answered_elsewhere;
                }
            }
            if (!waiting["approvals"].empty()) return false;
            for (const Thread& t : threads) {
                const auto items = service.items(t.agent, t.rkey);
                const auto replies = std::count_if(
                    items.begin(), items.end(), [](const Json& i) { return i["kind"] == "reply"; });
                if (static_cast<size_t>(replies) < t.sent.size()) return false;
            }
            return true;
        },
        300s);
    const auto ended = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);  // a few more samples at rest
    const std::vector<long> rss = sampler.finish();
    EXPECT_TRUE(all_taken) << "not every message reached the service";
    EXPECT_TRUE(all_ended) << "not every run ended";

    // Nothing lost, nothing doubled, nothing in the wrong thread.
    size_t lost = 0, doubled = 0;
    for (const Thread& t : threads) {
        const auto items = service.items(t.agent, t.rkey);
        std::map<std::string, int> seen;
        for (const Json& i : items)
            if (i["kind"] == "you") ++seen[i["text"].get<std::string>()];
        for (const std::string& text : t.sent) {
            lost += seen[text] == 0;
            doubled += seen[text] > 1;
        }
        size_t theirs = 0;
        for (const auto& [text, n] : seen) theirs += text.rfind(t.tag, 0) == 0 ? n : 0;
        EXPECT_EQ(theirs, t.sent.size()) << t.tag << " holds messages it wasn't sent";
    }
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(doubled, 0u);

    // Flat once warm: the second half's last samples within 5 % of its first ones.
    ASSERT_GE(rss.size(), 8u);
    const size_t half = rss.size() / 2, tail = std::max<size_t>(3, (rss.size() - half) / 5);
    const long early = median({rss.begin() + half, rss.begin() + half + tail});
    const long late = median({rss.end() - tail, rss.end()});
    const double growth = early > 0 ? static_cast<double>(late - early) / early : 0;
    EXPECT_LE(growth, 0.05) << "resident memory grew from " << early << " to " << late << " KiB";

    size_t requests = 0, failed = 0;
    for (const std::string& line : service.log()) {
        if (line.find(" /dev/") != std::string::npos) continue;  // the test's own controls
        ++requests;
        failed += line.ends_with(" 503") || line.ends_with(" 429") || line.ends_with("dropped");
    }
    std::printf(
        "soak: %d messages, 10 threads, 3 agents; %.0f s typing, %.0f s to the last reply; "
        "%zu requests (the program's and the test's), %zu met a fault; %zu approvals from "
        "notifications, %d answered at "
        "the service; resident memory %ld KiB at start, %ld at half time, %ld at the end, "
        "%ld at most (%zu samples, growth over the last half %.1f %%)\n",
        messages, std::chrono::duration<double>(typed - started).count(),
        std::chrono::duration<double>(ended - started).count(), requests, failed,
        answered_notifications, answered_elsewhere, rss.front(), early, late,
        *std::max_element(rss.begin(), rss.end()), rss.size(), growth * 100);

    ASSERT_TRUE(program.running()) << "the program ended: " << program.errors();
    ASSERT_TRUE(program.keys("ctrl+q"));
    EXPECT_EQ(program.wait(kPatience), 0) << program.errors();
}

}  // namespace
}  // namespace e2e
