#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decoded bytes, or the decoder's own words when the text is not a canonical encoding.
struct Decoded {
    Bytes bytes;
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
};

// Standard Base64 with "=" padding, strictly: the padding is required, no blanks or other
// characters are allowed, and the bits past the last byte must be zero, so each byte string has
// exactly one text that decodes to it.
Decoded base64_decode(std::string_view text);

// Lower-case hexadecimal, two digits a byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
// Lower-case hexadecimal only: an upper-case digit is refused like any other character.
Decoded hex_decode_lower(std::string_view text);

// RFC 4648 base32 in lower case, without "=" padding.
std::string base32_lower(std::span<const std::uint8_t> bytes);

}  // namespace platform
