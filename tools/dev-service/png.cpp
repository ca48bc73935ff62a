/*
 * Draws a two-colour picture and writes it as a PNG without a compression library. The seed is
 * hashed into the colours, the pixels are laid out as rows of raw bytes, and these are wrapped in
 * a zlib stream and then in PNG chunks. Both layers carry their own checksum, CRC-32 for a chunk
 * and Adler-32 for the stream, and decoders may reject a picture when either is wrong.
 */
#include "png.h"

#include <array>
#include <cstdint>

namespace devservice {
namespace {

uint32_t crc(const std::string& bytes) {
    // Built on the first call; initialisation of a function's static is thread-safe, so request
    // threads can share it.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum also covers the four letters of the
    // type.
    put32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put32(out, crc(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks: enough for small pictures.
std::string zlib_stored(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    // The loop body runs at least once, so empty input still yields the final block a stream must
    // have.
    do {
        // A stored block gives its length in 16 bits, hence the limit. A 120 by 80 picture has 80
        // * (1 + 360) = 28880 bytes and fits in one block.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        out += static_cast<char>(at + n == raw.size() ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        // The length is repeated with its bits inverted. Both are low byte first, unlike the
        // checksum at the end, which put32 writes high byte first.
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string picture(const std::string& seed, int width, int height, bool avatar) {
    uint32_t h = 2166136261u;
    for (unsigned char c : seed) h = (h ^ c) * 16777619u;
    // Each background channel lies between 60 and 187. The matching front channel then lies
    // between 235 and 193, so the figure is lighter than its field for every seed.
    const unsigned char back[3] = {static_cast<unsigned char>(60 + (h & 0x7F)),
                                   static_cast<unsigned char>(60 + ((h >> 8) & 0x7F)),
                                   static_cast<unsigned char>(60 + ((h >> 16) & 0x7F))};
    const unsigned char front[3] = {static_cast<unsigned char>(255 - back[0] / 3),
                                    static_cast<unsigned char>(255 - back[1] / 3),
                                    static_cast<unsigned char>(255 - back[2] / 3)};
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            // Coordinates are doubled to measure from the centre without fractions. For a 64-pixel
            // avatar the limit is 64 * 64 / 4 = 1024, a distance of 32 in doubled units, so the
            // disc has a radius of 16 pixels.
            const int dx = 2 * x - width, dy = 2 * y - height;
            const bool lit = avatar ? dx * dx + dy * dy < width * width / 4
                                    : (y > height / 3 && y < 2 * height / 3) || (x + y) % 16 == 0;
            raw.append(reinterpret_cast<const char*>(lit ? front : back), 3);
        }
    }
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += '\x08';        // 8 bits a sample
    header += '\x02';        // RGB
    header.append(3, '\0');  // deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", "");
    return out;
}

}  // namespace devservice
