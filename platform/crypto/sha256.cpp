/*
 * Adapts the span-based SHA-256 to text and spells the digest in hexadecimal.
 */
#include "platform/crypto/sha256.h"

#include <cstdint>
#include <span>

namespace platform {

Sha256 sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const Sha256 digest = sha256(bytes);
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        // High half first, so byte 0xa3 becomes "a3".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace platform
