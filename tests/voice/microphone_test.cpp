// Recording the default microphone through a real sound server: a private PulseAudio whose
// default input is a pipe the test plays a known tone into. Each test runs in a process of its
// own (ctest's way): Qt keeps one server connection per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>

#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "voice/capture/capture.h"

namespace {

using namespace std::chrono_literals;
namespace capture = voice::capture;
namespace texts = voice::capture::texts;

// None means either that the channel closed or that the patience ran out; callers here cannot tell
// the two apart.
std::optional<capture::Item> next(capture::Receiver<capture::Item>& events,
                                  std::chrono::milliseconds patience = 10000ms) {
    std::optional<capture::Item> item;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline)
        if (events.recv_for(50ms, item) != capture::Wait::TimedOut) return item;
    return std::nullopt;
}

bool is_started(const std::optional<capture::Item>& item) {
    const auto* event = item ? std::get_if<capture::Event>(&*item) : nullptr;
    return event && std::holds_alternative<capture::Started>(*event);
}

// Turns any outcome into text, so a test can compare it with the expected sentence and a mismatch
// prints what came instead. The bracketed words stand for outcomes that carry no sentence.
std::string said(const std::optional<capture::Item>& item) {
    if (!item) return "(nothing)";
    if (const auto* f = std::get_if<capture::Failure>(&*item)) return f->message;
    return is_started(item) ? "(started)" : "(a recording)";
}

// A device's tone: each channel its own sine, `seconds` long.
struct Tone {
    // The sound server's name for the sample format. bytes() treats whatever is not s16le or s32le
    // as 32-bit float.
    std::string format;
    int rate;
    int channels;
    double seconds;

    double value(std::size_t frame, int channel) const {
        const double t = static_cast<double>(frame) / rate;
        // Channel 0 is 257 Hz at 0.6 and channel 1 is 477 Hz at 0.3, so a channel that is dropped
        // or counted twice changes the mean. Both stay well inside full scale, so no conversion
        // below overflows.
        const double hz = 220.0 * (channel + 1) + 37.0;
        return 0.6 / (channel + 1) * std::sin(2 * std::numbers::pi * hz * t);
    }
    // A fraction of a frame is cut off. bytes() and expected_mix() both count with this, so they
    // agree on the length.
    std::size_t frames() const { return static_cast<std::size_t>(seconds * rate); }

    // The value as the device's sample, and that sample read back as a float in [-1, 1).
    std::vector<std::uint8_t> bytes(std::vector<double>& read_back) const {
        // Values go out frame by frame with the channels interleaved, and `read_back` gets one
        // entry for each in the same order. It is appended to and not cleared, so pass it in
        // empty.
        std::vector<std::uint8_t> out;
        for (std::size_t f = 0; f < frames(); ++f) {
            for (int c = 0; c < channels; ++c) {
                const double v = value(f, c);
                if (format == "s16le") {
                    const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                    // Reads back the rounded integer, not `v`, so the expected mix holds the same
                    // rounding as what the device sends. A `v` of 0.5 becomes 16384 and reads back
                    // as 16384 / 32768 = 0.5.
                    read_back.push_back(s / 32768.0);
                    append(out, s);
                } else if (format == "s32le") {
                    const auto s = static_cast<std::int32_t>(std::llround(v * 2147483647.0));
                    read_back.push_back(s / 2147483648.0);
                    append(out, s);
                } else {
                    const auto s = static_cast<float>(v);
                    read_back.push_back(s);
                    append(out, s);
                }
            }
        }
        return out;
    }
    // Copies the sample in the machine's own byte order, which matches the little-endian formats
    // only on a little-endian machine.
    template <class S>
    static void append(std::vector<std::uint8_t>& out, S s) {
        std::uint8_t b[sizeof(S)];
        std::memcpy(b, &s, sizeof(S));
        out.insert(out.end(), b, b + sizeof(S));
    }
    // The pace at which the server is fed, so that the tone plays in real time: 48000 Hz stereo
    // s16le gives 48000 * 2 * 2 = 192000.
    std::size_t bytes_per_second() const {
        return static_cast<std::size_t>(rate) * channels * (format == "s16le" ? 2 : 4);
    }
};

// The recording a tone should make, worked out here in double precision: the mean of every
// value since the last output, one output each time the phase passes the device rate.
std::vector<double> expected_mix(const Tone& tone, const std::vector<double>& values) {
    const std::uint32_t rate = tone.rate;
    // Never above the device's rate, so a frame closes at most one output and the single `if`
    // below is enough. An 8000 Hz device keeps its 8000.
    const std::uint32_t target = std::min<std::uint32_t>(rate, 16000);
    std::vector<double> out;
    double sum = 0;
    std::size_t summed = 0;
    std::uint32_t phase = 0;
    for (std::size_t f = 0; f < tone.frames(); ++f) {
        for (int c = 0; c < tone.channels; ++c) sum += values[f * tone.channels + c];
        summed += tone.channels;
        phase += target;
        if (phase >= rate) {
            // Left unrounded; the comparison allows for the rounding. Frames after the last full
            // box make no output.
            out.push_back(sum / summed * 32767);
            // Keeps the remainder instead of starting from zero. At 44100 Hz three frames bring
            // the phase to 48000 and leave 3900; the leftovers grow until a box closes after two
            // frames, which keeps the average at 16000 a second.
            phase -= rate;
            sum = 0;
            summed = 0;
        }
    }
    return out;
}

// Little-endian, without a bounds check, so the caller checks the size first. The top byte is cast
// before the shift because a byte of 0x80 or more would otherwise be shifted into the sign bit of
// an int.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Waits until the audio host sees a default input whose configuration passes `fits`: the
// server tells its clients of a new microphone a moment after it was added.
bool host_sees(const std::function<bool(const platform::audio::Config&)>& fits) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asks for the default input afresh in each round, since the answer changes as the
        // server's news arrives.
        if (auto device = platform::audio::system_host()->default_input())
            if (auto config = device->default_config(); config && fits(*config)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class Microphone : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT that fails in SetUp() keeps the test's body from running, so the tests can
        // count on a running server.
        const std::string problem = server.start();
        ASSERT_TRUE(problem.empty()) << problem;
    }

    // Adds a microphone and waits until the host has it as the default input.
    std::optional<int> add(const std::string& format, int rate, int channels) {
        auto module = server.add_microphone(format, rate, channels);
        if (!module) return std::nullopt;
        // For the other formats only the channel count is compared, because the host may not
        // report a usable rate for samples it cannot read.
        const bool readable = format == "s16le" || format == "s32le" || format == "float32le";
        const bool seen = host_sees([&](const platform::audio::Config& c) {
            return c.channels == channels &&
                   (!readable || c.rate == static_cast<std::uint32_t>(rate));
        });
        // Not fatal: the module is still returned, so the test goes on and shows what the capture
        // makes of it.
        if (!seen) ADD_FAILURE() << "the host never saw the " << format << " microphone";
        return module;
    }

    // Takes a microphone away and waits until the host has no default input any more.
    bool remove(int module) {
        if (!server.remove(module)) return false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waiting for no input at all works only while one microphone exists at a time. It also
        // keeps a later add() from taking the old microphone for the new one.
        while (platform::audio::system_host()->default_input()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Records `tone` from start to end and returns the finished recording.
    std::optional<capture::Done> record(const Tone& tone, std::vector<double>& values) {
        capture::Capture running = capture::start();
        // Started has to arrive before the tone is played, or its first samples could be lost and
        // each later one would be compared with the wrong value.
        auto first = next(running.events);
        if (!is_started(first)) {
            ADD_FAILURE() << tone.format << ": " << said(first);
            return std::nullopt;
        }
        // Also fills `values`, which the caller needs for expected_mix().
        server.play(tone.bytes(values), tone.bytes_per_second());
        // If the time runs out the recording is still stopped and returned, and the shortfall then
        // shows in the caller's comparison.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!server.fed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        // What the server still holds reaches the stream within its buffer's time.
        std::this_thread::sleep_for(1s);
        running.stop.send({});
        auto last = next(running.events);
        auto* event = last ? std::get_if<capture::Event>(&*last) : nullptr;
        auto* finished = event ? std::get_if<capture::Done>(event) : nullptr;
        if (!finished) {
            ADD_FAILURE() << tone.format << ": " << said(last);
            return std::nullopt;
        }
        // `finished` points into `last`, which ends with this function, so the recording is moved
        // out.
        return std::move(*finished);
    }

    testing_support::PulseServer server;
};

TEST_F(Microphone, RecordsTheDefaultInputSampleForSample) {
    // One rate that divides evenly (three frames to a sample), one that does not, and one below 16
    // kHz that is kept as it is. Each also brings another sample format.
    const Tone tones[] = {
        {"s16le", 48000, 2, 1.5},
        {"float32le", 44100, 1, 1.2},
        {"s32le", 8000, 2, 1.0},
    };
    for (const auto& tone : tones) {
        SCOPED_TRACE(tone.format + " " + std::to_string(tone.rate));
        const auto module = add(tone.format, tone.rate, tone.channels);
        ASSERT_TRUE(module);
        std::vector<double> values;
        auto recording = record(tone, values);
        ASSERT_TRUE(recording);
        const auto& wav = recording->wav;
        const std::uint32_t target = std::min(tone.rate, 16000);
        const std::vector<double> want = expected_mix(tone, values);

        // Fatal, because the header checks below read up to byte 43 without looking at the size.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32_at(wav, 16), 16u);
        EXPECT_EQ(u16_at(wav, 20), 1);  // PCM
        EXPECT_EQ(u16_at(wav, 22), 1);  // mono
        EXPECT_EQ(u32_at(wav, 24), target);
        EXPECT_EQ(u32_at(wav, 28), target * 2);
        EXPECT_EQ(u16_at(wav, 32), 2);
        EXPECT_EQ(u16_at(wav, 34), 16);
        EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);

        const std::size_t n = (wav.size() - 44) / 2;
        EXPECT_EQ(n, want.size());
        // Rounds up to whole seconds: 1.5 s at 48000 Hz makes 24000 samples, and (24000 + 15999) /
        // 16000 is 2.
        EXPECT_EQ(recording->seconds, (want.size() + target - 1) / target);
        std::size_t off = 0;
        // Stops at the shorter of the two, so a wrong length is reported above without reading
        // past either end.
        for (std::size_t i = 0; i < std::min(n, want.size()); ++i) {
            const auto got = static_cast<std::int16_t>(u16_at(wav, 44 + 2 * i));
            // One step of tolerance covers the rounding to 16 bits. `off` goes up only for samples
            // outside it; it counts them all, but only the first five are printed.
            if (std::abs(got - want[i]) > 1.0 && off++ < 5)
                ADD_FAILURE() << "sample " << i << ": " << got << ", not " << want[i];
        }
        EXPECT_EQ(off, 0u);
        // The next round needs a host without a default input, so that its own microphone is the
        // one recorded.
        ASSERT_TRUE(remove(*module));
    }
}

TEST_F(Microphone, StoppedBeforeAnySoundRecordsNothing) {
    ASSERT_TRUE(add("s16le", 16000, 1));
    capture::Capture running = capture::start();
    ASSERT_TRUE(is_started(next(running.events)));
    // Gives the stream time to run while no tone is played into the pipe.
    std::this_thread::sleep_for(300ms);
    running.stop.send({});
    EXPECT_EQ(said(next(running.events)), texts::kSilent);
}

TEST_F(Microphone, APulledMicrophoneIsADisconnectionEvenWhenStopped) {
    const auto module = add("s16le", 48000, 2);
    ASSERT_TRUE(module);
    capture::Capture running = capture::start();
    ASSERT_TRUE(is_started(next(running.events)));
    Tone tone{"s16le", 48000, 2, 3.0};
    std::vector<double> values;
    server.play(tone.bytes(values), tone.bytes_per_second());
    std::this_thread::sleep_for(500ms);
    // The fixture's remove() returns only once the host has lost its input, so the stop is sent
    // after the device is gone. Half a second of tone has been played by then, and the answer must
    // still be the disconnection.
    ASSERT_TRUE(remove(*module));
    running.stop.send({});
    EXPECT_EQ(said(next(running.events)), texts::kDisconnected);
}

TEST_F(Microphone, APulledMicrophoneEndsTheRecording) {
    const auto module = add("s16le", 48000, 2);
    ASSERT_TRUE(module);
    capture::Capture running = capture::start();
    ASSERT_TRUE(is_started(next(running.events)));
    // Calls the server directly, without the fixture's wait, and sends no stop: the capture has to
    // end within 3 seconds on its own.
    ASSERT_TRUE(server.remove(*module));
    EXPECT_EQ(said(next(running.events, 3000ms)), texts::kDisconnected);
}

TEST_F(Microphone, SamplesItCannotReadAskForAnotherMicrophone) {
    for (const char* format : {"s24le", "u8", "alaw"}) {
        const auto module = add(format, 44100, 2);
        ASSERT_TRUE(module) << format;
        capture::Capture running = capture::start();
        // The first item must already be the failure: Started is not sent for a format that cannot
        // be read.
        EXPECT_EQ(said(next(running.events)), texts::kFormat) << format;
        ASSERT_TRUE(remove(*module));
    }
}

TEST_F(Microphone, NoInputDeviceAsksForAMicrophone) {
    // The server runs here but no microphone was added, unlike the next test, which has no server
    // at all.
    capture::Capture running = capture::start();
    EXPECT_EQ(said(next(running.events)), texts::kNoDevice);
}

// Not a fixture test, so no server is started. PULSE_SERVER names a socket that does not exist in
// a fresh directory, and it is set before the capture first asks for audio. The user is told the
// same as when no microphone is found.
TEST(MicrophoneWithoutServer, AsksForAMicrophone) {
    testing_support::TempDir nowhere;
    testing_support::ScopedEnv env;
    env.set("PULSE_SERVER", "unix:" + (nowhere.path() / "no-server").string());
    capture::Capture running = capture::start();
    EXPECT_EQ(said(next(running.events)), texts::kNoDevice);
}

}  // namespace
