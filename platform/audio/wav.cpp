/*
 * Builds the whole file in memory, appending header fields in file order and then the samples; the
 * put helpers shift bytes out lowest first, so the result doesn't depend on the machine's byte
 * order.
 */
#include "platform/audio/audio.h"

namespace platform::audio {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The array type admits only four-character literals, and their terminating NUL is left out.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<std::uint8_t> wav(std::span<const std::int16_t> samples, std::uint32_t rate) {
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + static_cast<std::size_t>(data_size));
    put_tag(out, "RIFF");
    // Counts everything after this field: 36 more header bytes and the samples. For 100 samples
    // data_size is 200, this is 236, and the file has 244 bytes.
    put_u32(out, 36 + data_size);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);        // the format chunk's size
    put_u16(out, 1);         // integer PCM
    put_u16(out, 1);         // channels
    put_u32(out, rate);      // frames per second
    put_u32(out, rate * 2);  // bytes per second
    put_u16(out, 2);         // bytes per frame
    put_u16(out, 16);        // bits per sample
    put_tag(out, "data");
    put_u32(out, data_size);
    for (const std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace platform::audio
