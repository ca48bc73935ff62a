// The capture thread's course on a scripted audio host: what a device that fails at each step
// reports, the order of the events, the stop, the time limit and a device that goes away.
// (The real microphone path, through the sound server, is in microphone_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "voice/capture/capture.h"

namespace {

using namespace std::chrono_literals;
using platform::audio::Config;
using platform::audio::SampleType;
namespace capture = voice::capture;
namespace texts = voice::capture::texts;

// What the scripted device does at each step, and what its stream saw.
struct Script {
    // The defaults describe a device that works at each step, so a test names just the one field
    // it wants to go wrong.
    bool device = true;
    std::optional<Config> config = Config{16000, 1, SampleType::I16};
    bool build = true;
    bool start = true;
};

// Shared by the test and the stream through a shared_ptr, so `alive` can still be read after the
// stream is destroyed. `m` guards the other fields, because the stream is built and torn down on
// the capture's side while the test looks on.
struct Seen {
    std::mutex m;
    platform::audio::Callbacks callbacks;
    bool built = false;
    bool alive = false;
};

class ScriptedStream final : public platform::audio::Stream {
public:
    ScriptedStream(std::shared_ptr<Seen> seen, bool start)
        : seen_(std::move(seen)), start_(start) {}
    // Taking the lock makes the destructor wait for a feed() in progress, so the callback is never
    // cleared in the middle of its own call. Clearing the callbacks also lets go of whatever they
    // captured.
    ~ScriptedStream() override {
        std::lock_guard lock(seen_->m);
        seen_->alive = false;
        seen_->callbacks = {};
    }
    bool start() override { return start_; }

private:
    std::shared_ptr<Seen> seen_;
    bool start_;
};

class ScriptedDevice final : public platform::audio::Device {
public:
    ScriptedDevice(Script script, std::shared_ptr<Seen> seen)
        : script_(std::move(script)), seen_(std::move(seen)) {}
    std::optional<Config> default_config() override { return script_.config; }
    std::unique_ptr<platform::audio::Stream> build(const Config&,
                                                   platform::audio::Callbacks callbacks) override {
        // A refused build returns before it touches `seen`, so `built` and `alive` stay false. A
        // refused start is different: the stream already exists then, and `alive` turns false only
        // when that stream is destroyed.
        if (!script_.build) return nullptr;
        std::lock_guard lock(seen_->m);
        seen_->callbacks = std::move(callbacks);
        // Set under the same lock as the callbacks, so a test that sees `built` also finds the
        // callbacks in place.
        seen_->built = seen_->alive = true;
        return std::make_unique<ScriptedStream>(seen_, script_.start);
    }

private:
    Script script_;
    std::shared_ptr<Seen> seen_;
};

class ScriptedHost final : public platform::audio::Host {
public:
    explicit ScriptedHost(Script script) : script_(std::move(script)) {}
    std::unique_ptr<platform::audio::Device> default_input() override {
        if (!script_.device) return nullptr;
        return std::make_unique<ScriptedDevice>(script_, seen);
    }
    // Public, and one object for the host's whole life: each device and stream made from this host
    // writes to it, and the test reads it from here.
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

private:
    Script script_;
};

// The next item, waiting at most a few seconds; none when the channel closed or time ran out.
std::optional<capture::Item> next(capture::Receiver<capture::Item>& events,
                                  std::chrono::milliseconds patience = 5000ms) {
    std::optional<capture::Item> item;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 50 ms and leaves on the first answer that is not a timeout. The
        // deadline is checked between slices, so the wait can run about one slice over `patience`.
        if (events.recv_for(50ms, item) != capture::Wait::TimedOut) return item;
    }
    return std::nullopt;
}

// An item is a variant of Event and Failure, and an Event is itself a variant, so two steps are
// needed to reach Started. No item at all counts as not started.
bool is_started(const std::optional<capture::Item>& item) {
    const auto* event = item ? std::get_if<capture::Event>(&*item) : nullptr;
    return event && std::holds_alternative<capture::Started>(*event);
}

// Gives nothing for an event or a missing item, so comparing the result with an expected sentence
// fails in those cases too.
std::optional<std::string> failure(const std::optional<capture::Item>& item) {
    const auto* f = item ? std::get_if<capture::Failure>(&*item) : nullptr;
    return f ? std::optional(f->message) : std::nullopt;
}

// The pointer points into `item`, so the caller must keep the item in a variable for as long as it
// uses the result.
const capture::Done* done(const std::optional<capture::Item>& item) {
    const auto* event = item ? std::get_if<capture::Event>(&*item) : nullptr;
    return event ? std::get_if<capture::Done>(event) : nullptr;
}

// Plays the device's part on the test's own thread. Call it only while the stream is alive, so
// after Started, since the callbacks are set in build() and cleared with the stream. The samples
// go over as raw bytes and therefore have to match the scripted I16 configuration.
void feed(Seen& seen, const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(seen.m);
    seen.callbacks.data(std::as_bytes(std::span(samples)));
}

// Passes only if the channel closes with nothing more in it. A further event or a timeout gives
// another result than Closed, so one wait is enough.
bool gone_quiet(capture::Receiver<capture::Item>& events) {
    std::optional<capture::Item> item;
    return events.recv_for(3000ms, item) == capture::Wait::Closed && !item;
}

TEST(Capture, FailsAtEachStepWithItsSentence) {
    struct Case {
        const char* name;
        Script script;
        const char* message;
    };
    // The rows also fix the order of the checks: rate 0 with F32 is a missing configuration, but
    // rate 0 with an unreadable type is reported as the format, so the type is judged before the
    // rate.
    const Case cases[] = {
        {"no device", {.device = false}, texts::kNoDevice},
        {"configuration refused", {.config = std::nullopt}, texts::kNoConfig},
        {"no rate", {.config = Config{0, 2, SampleType::F32}}, texts::kNoConfig},
        {"no channels", {.config = Config{48000, 0, SampleType::I16}}, texts::kNoConfig},
        {"24-bit", {.config = Config{48000, 2, SampleType::I24}}, texts::kFormat},
        {"8-bit", {.config = Config{8000, 1, SampleType::U8}}, texts::kFormat},
        {"64-bit integers", {.config = Config{8000, 1, SampleType::I64}}, texts::kFormat},
        // The system names no rate for samples it cannot read.
        {"unnamed", {.config = Config{0, 1, SampleType::Other}}, texts::kFormat},
        {"build refused", {.build = false}, texts::kBuild},
        {"start refused", {.start = false}, texts::kStart},
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<ScriptedHost>(c.script);
        capture::Capture running = capture::start(host);
        EXPECT_EQ(failure(next(running.events)), c.message) << c.name;
        // Waiting for the close first matters: the stream has to be gone by the time the channel
        // closes, and `alive` is read right after.
        EXPECT_TRUE(gone_quiet(running.events)) << c.name;
        std::lock_guard lock(host->seen->m);
        EXPECT_FALSE(host->seen->alive) << c.name;
    }
}

TEST(Capture, ReportsStartedOnceThenTheRecordingOnStop) {
    auto host = std::make_shared<ScriptedHost>(Script{.config = Config{16000, 1, SampleType::I16}});
    capture::Capture running = capture::start(host);
    ASSERT_TRUE(is_started(next(running.events)));
    // One second at 16 kHz, and the next line adds a single sample. That makes 16001 samples,
    // which round up to 2 seconds and take 44 + 32002 bytes.
    feed(*host->seen, std::vector<std::int16_t>(16000, 3000));
    feed(*host->seen, {-3000});
    ASSERT_TRUE(running.stop.send({}));
    auto item = next(running.events);
    const capture::Done* recording = done(item);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->seconds, 2u);
    ASSERT_EQ(recording->wav.size(), 44u + 2 * 16001);
    // 3000 / 32768 * 32767 = 2999.9, and the last one negative.
    EXPECT_EQ(recording->wav[44], 3000 & 0xff);
    // 3000 is 0x0bb8, stored low byte first: 0xb8 at 44 and 0x0b at 45. -3000 is 0xf448, so the
    // last byte of the file, at 44 + 32000 + 1, is 0xf4.
    EXPECT_EQ(recording->wav[45], 3000 >> 8);
    EXPECT_EQ(recording->wav[44 + 2 * 16000 + 1], 0xf4);
    EXPECT_TRUE(gone_quiet(running.events));
    EXPECT_FALSE(host->seen->alive);
}

TEST(Capture, StopBeforeAnySoundIsNoRecording) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    capture::Capture running = capture::start(host);
    ASSERT_TRUE(is_started(next(running.events)));
    running.stop.send({});
    EXPECT_EQ(failure(next(running.events)), texts::kSilent);
}

TEST(Capture, ALostDeviceWinsOverAStop) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    capture::Capture running = capture::start(host);
    ASSERT_TRUE(is_started(next(running.events)));
    // These samples would make a valid recording, so a stop that won over the lost device would
    // show up as Done.
    feed(*host->seen, std::vector<std::int16_t>(800, 3000));
    {
        std::lock_guard lock(host->seen->m);
        // Called under the lock, as in feed(), so the stream cannot clear the callback while it
        // runs.
        host->seen->callbacks.error();
    }
    running.stop.send({});
    EXPECT_EQ(failure(next(running.events)), texts::kDisconnected);
    EXPECT_TRUE(gone_quiet(running.events));
}

TEST(Capture, ALostDeviceEndsTheRecordingByItself) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    capture::Capture running = capture::start(host);
    ASSERT_TRUE(is_started(next(running.events)));
    {
        std::lock_guard lock(host->seen->m);
        host->seen->callbacks.error();
    }
    // No stop is sent, so the thread has to notice the loss unasked, and within a second.
    EXPECT_EQ(failure(next(running.events, 1000ms)), texts::kDisconnected);
}

TEST(Capture, DroppedStopEndsWithoutAWord) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    capture::Capture running = capture::start(host);
    ASSERT_TRUE(is_started(next(running.events)));
    feed(*host->seen, std::vector<std::int16_t>(800, 3000));
    // Destroys the sender without sending. The channel must then close with neither Done nor
    // Failure, although 800 samples had already come in.
    running.stop.reset();
    EXPECT_TRUE(gone_quiet(running.events));
    std::lock_guard lock(host->seen->m);
    EXPECT_FALSE(host->seen->alive);
}

TEST(Capture, DroppedCaptureEndsTheThread) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    auto seen = host->seen;
    {
        capture::Capture running = capture::start(host);
        while (true) {  // wait until the stream exists, then drop both ends
            std::lock_guard lock(seen->m);
            // The break also releases the lock, and the end of the block then drops the whole
            // Capture while its stream exists.
            if (seen->built) break;
        }
    }
    // With the receiver gone there is no channel to wait on, so `alive` is polled. The sleep
    // happens outside the lock, which leaves the stream's destructor free to take it.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    bool alive = true;
    while (alive && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        std::lock_guard lock(seen->m);
        alive = seen->alive;
    }
    EXPECT_FALSE(alive);
}

TEST(Capture, FinishesByItselfAtTheTimeLimit) {
    auto host = std::make_shared<ScriptedHost>(Script{});
    const auto began = std::chrono::steady_clock::now();
    capture::Capture running = capture::start(host, 1s);
    ASSERT_TRUE(is_started(next(running.events)));
    // A tenth of a second of sound, which rounds up to the 1 second expected below. The
    // recording's length comes from its samples and not from the time that passed.
    feed(*host->seen, std::vector<std::int16_t>(1600, 3000));
    const auto item = next(running.events);
    ASSERT_NE(done(item), nullptr);
    EXPECT_EQ(done(item)->seconds, 1u);
    // `began` was taken before the capture started, so a recording that ended before its limit
    // would fail here.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
}

}  // namespace
