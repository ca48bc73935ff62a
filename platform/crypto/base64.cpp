/*
 * Encodes through libsodium, whose length includes a terminator: the string is sized for it, then
 * cut by one, so empty input gives empty text.
 */
#include "platform/crypto/base64.h"

#include <sodium.h>

namespace platform {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

}  // namespace platform
