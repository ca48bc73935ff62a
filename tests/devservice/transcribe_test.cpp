// The stand-in's transcription reads the WAV it is sent: a 16-bit mono file of at most 16 kHz,
// whole, whose seconds match; it answers with the duration it received, or nothing for a
// near-silent one.
#include <cmath>
#include <functional>

#include "harness.h"
#include "platform/audio/audio.h"
#include "platform/crypto/base64.h"

namespace devservice_test {
namespace {

// A sine that advances 0.17 radians per sample, about 37 samples to a wave. The amplitude must
// stay within 32767 to fit the 16-bit cast.
std::vector<std::int16_t> tone(std::size_t n, double amplitude) {
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(amplitude * std::sin(0.17 * static_cast<double>(i)));
    return out;
}

TEST(DevServiceTranscribe, ChecksTheRecordingAndNamesItsLength) {
    Running service;
    // 12000 samples at 8000 a second last 1.5 s. The service accepts this as 2 seconds, refuses it
    // as 1, and names the exact 1.50 in its text.
    const auto good = platform::audio::wav(tone(12000, 9000), 8000);
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        Json seconds;
        int status;
        std::string text;
    };
    // WAV fields are little-endian, so the low byte goes first: 2 at offset 22 is written as 02
    // 00.
    const auto set_u16 = [](Bytes& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // Each spoiler breaks one property and leaves the rest valid, so a refusal points to that
    // property. Offsets 20, 22 and 34 hold the format, channel count and bits per sample; cutting
    // two bytes drops one sample while the header still announces it.
    const Case cases[] = {
        {"whole", [](Bytes&) {}, 2, 200, "Summarise the notes from this morning (1.50 s of audio)"},
        {"seconds off", [](Bytes&) {}, 1, 400, ""},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 2); }, 2, 400, ""},
        {"stereo", [&](Bytes& b) { set_u16(b, 22, 2); }, 2, 400, ""},
        {"8-bit", [&](Bytes& b) { set_u16(b, 34, 8); }, 2, 400, ""},
        {"not PCM", [&](Bytes& b) { set_u16(b, 20, 3); }, 2, 400, ""},
        {"44.1 kHz",
         [](Bytes& b) {
             // 44100 is 0xac44, stored low byte first. The upper two bytes of the rate are already
             // zero, since 8000 fits in two.
             b[24] = 0x44;
             b[25] = 0xac;
         },
         2, 400, ""},
        {"no header", [](Bytes& b) { b.erase(b.begin(), b.begin() + 44); }, 2, 400, ""},
    };
    for (const auto& c : cases) {
        // Spoils a copy, so that damage doesn't carry over into the next case.
        Bytes wav = good;
        c.spoil(wav);
        const Got got = service.post("ai.velmora.voice.transcribe",
                                     Json{{"agent", "atlas"},
                                          {"audio", platform::base64_encode(wav)},
                                          {"mimeType", "audio/wav"},
                                          {"seconds", c.seconds}});
        EXPECT_EQ(got.status, c.status) << c.name;
        if (c.status == 200)
            EXPECT_EQ(got.json["text"], c.text) << c.name;
        else
            EXPECT_EQ(got.json["error"], "InvalidAudio") << c.name;
    }
    // An amplitude of 50 out of 32767 counts as near silence: the request succeeds with an empty
    // text. The 8000 samples last exactly the one second stated.
    const Got quiet = service.post(
        "ai.velmora.voice.transcribe",
        Json{{"agent", "atlas"},
             {"audio", platform::base64_encode(platform::audio::wav(tone(8000, 50), 8000))},
             {"mimeType", "audio/wav"},
             {"seconds", 1}});
    EXPECT_EQ(quiet.status, 200);
    EXPECT_EQ(quiet.json["text"], "");
    // The asterisk isn't in the base64 alphabet, so the audio can't be decoded.
    const Got garbled = service.post("ai.velmora.voice.transcribe", Json{{"agent", "atlas"},
                                                                         {"audio", "not*base64"},
                                                                         {"mimeType", "audio/wav"},
                                                                         {"seconds", 1}});
    EXPECT_EQ(garbled.status, 400);
}

}  // namespace
}  // namespace devservice_test
