// The recording's arithmetic: every input type's scale, the down-mix, the thinning out to at
// most 16 kHz, rounding and saturation, the four-minute cap, and the WAV it ends as.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "voice/capture/capture.h"

namespace {

using voice::capture::Pcm;

template <class S>
std::vector<std::int16_t> mixed(std::size_t channels, std::uint32_t rate, std::vector<S> values) {
    Pcm pcm = Pcm::make(channels, rate);
    pcm.push(std::span<const S>(values));
    return pcm.samples;
}

TEST(PcmPush, ScalesEachInputTypeToSixteenBits) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> got;
        std::vector<std::int16_t> want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"i16",
         mixed<std::int16_t>(1, 16000, {0, 1, -1, 16384, -16384, 32767, -32768}),
         // 16384 is 16383.5 before rounding: halves go away from zero.
         {0, 1, -1, 16384, -16384, 32766, -32767}},
        {"i32",
         mixed<std::int32_t>(1, 16000, {0, 1 << 30, -(1 << 30), INT32_MIN, 65536}),
         {0, 16384, -16384, -32767, 1}},
        {"u16",
         mixed<std::uint16_t>(1, 16000, {32768, 0, 65535, 49152, 16384}),
         {0, -32767, 32766, 16384, -16384}},
        {"f32",
         mixed<float>(1, 16000, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f}),
         {0, 16384, -16384, 32767, -32767, 8192}},
        // Beyond full scale saturates instead of wrapping.
        {"f32 beyond",
         mixed<float>(1, 16000, {2.0f, -2.0f, 1e30f, -1e30f, inf, -inf}),
         {32767, -32768, 32767, -32768, 32767, -32768}},
        // A NaN sample is silence, not a spoilt box; opposite infinities in one box too.
        {"f32 nan", mixed<float>(2, 16000, {nan, 0.5f, nan, nan, inf, -inf}), {8192, 0, 0}},
        {"f64", mixed<double>(1, 16000, {0.5, -0.25, 3.0, std::nan("")}), {16384, -8192, 32767, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(PcmPush, AveragesEveryValueSinceTheLastSample) {
    // 48 kHz stereo: one output per three frames, each the mean of six values.
    const auto stereo = mixed<std::int16_t>(2, 48000,
                                            {600, 0, 0, 0, 0, 0,      // 100
                                             -60, -60, 60, 60, 6, 6,  // 2
                                             1, 2});                  // a frame short of a sample
    // (600/6)/32768*32767 = 99.997, (12/6)/32768*32767 = 1.99994.
    EXPECT_EQ(stereo, (std::vector<std::int16_t>{100, 2}));
    // A trailing partial frame is ignored: three values of a stereo device make one frame.
    EXPECT_EQ(mixed<std::int16_t>(2, 16000, {1000, 1000, 5000}), (std::vector<std::int16_t>{1000}));
}

TEST(PcmPush, SpreadsSamplesEvenlyOverTheDeviceRate) {
    struct Case {
        std::uint32_t rate;
        std::size_t frames;
        std::uint32_t target;
        std::size_t outputs;
        std::vector<std::size_t> first_gaps;  // frames between outputs, from the start
    };
    const Case cases[] = {
        {48000, 48000, 16000, 16000, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {44100, 44100, 16000, 16000, {3, 3, 3, 3, 2, 3, 3, 3, 2, 3, 3, 3, 2}},
        {22050, 22050, 16000, 16000, {2, 1, 2, 1, 1, 2, 1, 2, 1, 1}},
        {16000, 16000, 16000, 16000, {1, 1, 1}},
        {8000, 8000, 8000, 8000, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Pcm pcm = Pcm::make(1, c.rate);
        EXPECT_EQ(pcm.target, c.target) << c.rate;
        // Frame i carries the value i + 1, so each output tells which frame closed its box.
        std::vector<std::size_t> gaps;
        std::size_t last = 0;
        for (std::size_t i = 0; i < c.frames; ++i) {
            const std::size_t before = pcm.samples.size();
            const std::int16_t one = 1000;
            pcm.push(std::span<const std::int16_t>(&one, 1));
            if (pcm.samples.size() > before) {
                if (gaps.size() < c.first_gaps.size()) gaps.push_back(i + 1 - last);
                last = i + 1;
            }
        }
        EXPECT_EQ(pcm.samples.size(), c.outputs) << c.rate;
        EXPECT_EQ(gaps, c.first_gaps) << c.rate;
    }
}

TEST(PcmPush, StopsAtFourMinutesOfOutput) {
    // At 3 Hz the cap is 720 samples: a buffer running past it loses its rest, later ones all.
    Pcm pcm = Pcm::make(1, 3);
    ASSERT_EQ(pcm.cap(), 720u);
    EXPECT_GE(pcm.samples.capacity(), 720u);
    std::vector<std::int16_t> buffer(700, 5000);
    pcm.push(std::span<const std::int16_t>(buffer));
    pcm.push(std::span<const std::int16_t>(buffer));
    EXPECT_EQ(pcm.samples.size(), 720u);
    const auto* data = pcm.samples.data();
    pcm.push(std::span<const std::int16_t>(buffer));
    EXPECT_EQ(pcm.samples.size(), 720u);
    EXPECT_EQ(pcm.samples.data(), data);  // never grown
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(CaptureFinish, WritesACanonicalWav) {
    Pcm pcm = Pcm::make(1, 16000);
    pcm.samples = {1, -2, 0x1234, -32768};
    auto finished = voice::capture::finish(pcm);
    ASSERT_TRUE(std::holds_alternative<voice::capture::Done>(finished));
    const auto& done = std::get<voice::capture::Done>(finished);
    const std::uint8_t
        header[44] = {'R',  'I',  'F', 'F', 44,  0,    0,   0,   'W', 'A', 'V', 'E',
                      'f',  'm',  't', ' ', 16,  0,    0,   0,   1,   0,   1,   0,
                      0x80, 0x3e, 0,   0,   0,   0x7d, 0,   0,  // 16000 Hz, 32000 bytes/s
                      2,    0,    16,  0,   'd', 'a',  't', 'a', 8,   0,   0,   0};
    ASSERT_EQ(done.wav.size(), 52u);
    EXPECT_EQ(std::memcmp(done.wav.data(), header, 44), 0);
    const std::vector<std::uint8_t> data(done.wav.begin() + 44, done.wav.end());
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 0xfe, 0xff, 0x34, 0x12, 0x00, 0x80}));
    EXPECT_EQ(done.seconds, 1u);
}

TEST(CaptureFinish, RoundsSecondsUpAndRefusesSilence) {
    struct Case {
        std::uint32_t rate;
        std::vector<std::int16_t> samples;
        std::optional<std::uint32_t> seconds;  // none: no sound came through
    };
    const Case cases[] = {
        {16000, std::vector<std::int16_t>(16000, 7), 1},
        {16000, std::vector<std::int16_t>(16001, 7), 2},
        {8000, std::vector<std::int16_t>(1, 7), 1},
        {16000, std::vector<std::int16_t>(16000 * 240, 7), 240},
        {16000, {}, std::nullopt},
        {16000, std::vector<std::int16_t>(5000, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        Pcm pcm = Pcm::make(1, c.rate);
        pcm.samples = c.samples;
        auto finished = voice::capture::finish(pcm);
        if (!c.seconds) {
            ASSERT_TRUE(std::holds_alternative<voice::capture::Failure>(finished));
            EXPECT_EQ(std::get<voice::capture::Failure>(finished).message,
                      "No sound came through. Check your microphone and allow microphone "
                      "access in system settings.");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<voice::capture::Done>(finished)) << c.samples.size();
        const auto& done = std::get<voice::capture::Done>(finished);
        EXPECT_EQ(done.seconds, *c.seconds) << c.samples.size();
        EXPECT_EQ(done.wav.size(), 44 + 2 * c.samples.size());
        EXPECT_EQ(u32_at(done.wav, 24), c.rate);
        EXPECT_EQ(u32_at(done.wav, 40), 2 * c.samples.size());
        EXPECT_EQ(u32_at(done.wav, 4), 36 + 2 * c.samples.size());
    }
}

}  // namespace
