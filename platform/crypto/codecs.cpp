/*
 * Turns bytes into hexadecimal or Base32 text, and Base64 or hexadecimal text back into bytes. The
 * decoders check the length first and stop at the first fault, returning through refused() with a
 * reason and no bytes, so partial output is not handed back. They are strict: each byte sequence
 * has exactly one accepted spelling.
 */
#include "platform/crypto/codecs.h"

#include <array>

namespace platform {

namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is not in the alphabet, so it gives -1 as well, and padding has to be recognised before this
// is called.
int base64_value(char c) {
    const auto at = kBase64.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

Decoded refused(std::string error) { return {{}, std::move(error)}; }

}  // namespace

Decoded base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return refused("Base64 text length is not a multiple of 4");
    Decoded out;
    out.bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the final group; elsewhere '=' is
            // refused as an invalid character.
            if (c == '=' && last && k >= 2) {
                ++padding;
                values[k] = 0;
                continue;
            }
            // After one '=' only another may follow: "QQ=A" is refused at offset 3.
            values[k] = padding ? -1 : base64_value(c);
            if (values[k] < 0)
                return refused("invalid Base64 character at offset " + std::to_string(i + k));
        }
        const std::uint32_t group = (std::uint32_t(values[0]) << 18) |
                                    (std::uint32_t(values[1]) << 12) |
                                    (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
        // Padding leaves the low 8 or 16 bits of the group unused, and they must be zero. "QQ=="
        // gives the byte 0x41, while "QR==" would give the same byte with a stray bit and is
        // refused.
        if ((padding == 1 && (group & 0xff)) || (padding == 2 && (group & 0xffff)))
            return refused("Base64 text has trailing bits set");
        out.bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Uppercase digits are refused. "4a" gives 4 << 4 | 10, which is 74.
Decoded hex_decode_lower(std::string_view text) {
    if (text.size() % 2 != 0) return refused("odd number of hexadecimal digits");
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    Decoded out;
    out.bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return refused("invalid hexadecimal digit at offset " +
                           std::to_string(high < 0 ? i : i + 1));
        out.bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::string base32_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    std::string text;
    // Rounds up to whole characters: one byte needs (8 + 4) / 5 = 2.
    text.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t b : bytes) {
        // At most 4 bits wait here before a byte is added, so 12 are enough. Older bits may stay
        // above them, but the mask with 31 drops them.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += kAlphabet[(buffer >> bits) & 31];
        }
    }
    // The last 1 to 4 bits are filled with zeros on the right, without "=" padding: 0xff gives 31
    // and then 28, "74".
    if (bits > 0) text += kAlphabet[(buffer << (5 - bits)) & 31];
    return text;
}

}  // namespace platform
