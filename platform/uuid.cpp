/*
 * Makes UUIDs from 16 random bytes with six bits fixed, and writes any 16 bytes as hyphenated
 * lower-case hex.
 */
#include "platform/uuid.h"

#include "platform/crypto/digest.h"

namespace platform {

std::array<std::uint8_t, 16> uuid_v4() {
    std::array<std::uint8_t, 16> bytes;
    random_bytes(bytes);
    // The low four bits stay random: 0xab becomes 0x4b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC variant
    return bytes;
}

std::string uuid_text(const std::array<std::uint8_t, 16>& uuid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[uuid[i] >> 4]);
        text.push_back(kHex[uuid[i] & 0x0f]);
    }
    return text;
}

}  // namespace platform
