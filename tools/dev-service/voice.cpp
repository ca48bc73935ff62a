/*
 * Checks a Base64 WAV recording strictly and answers with a given transcript, or with an empty
 * text if the recording is too quiet. hear decodes the audio, then tests the header, the format,
 * the lengths and the claimed seconds, in that order, before it looks at the samples. The small
 * readers above it don't check bounds, so they depend on hear testing the size first.
 */
#include "voice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace devservice {

namespace {

// Below this peak a recording holds no speech.
constexpr int kQuiet = 100;

// Each four characters make 24 bits, or three bytes; one "=" drops the last byte and two drop the
// last two. "TWE=" gives 19, 22, 4 and a zero filler, which come out as 0x4D 0x61. Line breaks and
// missing padding are refused, and an empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts only in the last two places of the last group. Any other "=" falls
            // through to the alphabet search and fails there, and a letter after padding, as in
            // "TW=E", is refused too.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            const auto at = alphabet.find(c);
            if (at == std::string::npos || padding > 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(at);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

// Little-endian: 80 3E 00 00 is 16000. The top byte is widened before its shift, since from 0x80
// up it would overflow a signed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
bool tag(const std::vector<std::uint8_t>& b, std::size_t at, const char* four) {
    return std::equal(four, four + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

Answer bad_audio(const std::string& why) { return refuse(400, "InvalidAudio", why); }

}  // namespace

Answer hear(const std::string& audio, const Json& seconds, const std::string& transcript) {
    const auto wav = base64_decode(audio);
    if (!wav) return bad_audio("The audio isn't Base64.");
    const auto& b = *wav;
    // The size test must come first, as the reads after it reach into the first 44 bytes. A "fmt "
    // chunk of 16 bytes is what puts "data" at offset 36 (12 + 8 + 16).
    if (b.size() < 44 || !tag(b, 0, "RIFF") || !tag(b, 8, "WAVE") || !tag(b, 12, "fmt ") ||
        !tag(b, 36, "data") || u32(b, 16) != 16)
        return bad_audio("The audio isn't a WAV file with the plain 44-byte header.");
    const std::uint32_t rate = u32(b, 24);
    if (u16(b, 20) != 1 || u16(b, 22) != 1 || u16(b, 34) != 16 || u16(b, 32) != 2)
        return bad_audio("The audio must be 16-bit mono PCM.");
    // A rate of 0 would divide by zero below, and the upper limit keeps rate * 2 from wrapping.
    if (rate == 0 || rate > 16000 || u32(b, 28) != rate * 2)
        return bad_audio("The audio's rate must be at most 16 kHz.");
    const std::uint32_t data = u32(b, 40);
    // Nothing may follow the samples. One second at 16 kHz has 32000 data bytes, a file of 32044
    // and a RIFF size of 32036.
    if (data % 2 != 0 || data != b.size() - 44 || u32(b, 4) != b.size() - 8)
        return bad_audio("The audio's length doesn't match its header.");
    const std::uint32_t samples = data / 2;
    // Rounds up: 16000 samples at 16 kHz are 1 second, 16001 are 2. A recording without samples
    // has 0.
    const std::uint32_t whole = samples / rate + (samples % rate != 0 ? 1 : 0);
    if (!seconds.is_number_integer() || seconds.get<std::int64_t>() != whole)
        return bad_audio("\"seconds\" doesn't match the audio's length.");
    int peak = 0;
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
        // The cast restores the sign, so 0xFF9C is -100. An int holds it because -(-32768) doesn't
        // fit in 16 bits.
        const int s = static_cast<std::int16_t>(u16(b, i));
        peak = std::max(peak, s < 0 ? -s : s);
    }
    if (peak < kQuiet) return ok(Json{{"text", ""}});
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f", static_cast<double>(samples) / rate);
    return ok(Json{{"text", transcript + " (" + duration + " s of audio)"}});
}

}  // namespace devservice
