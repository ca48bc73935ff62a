#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` by `public_key` (32
// bytes). Any other length is no signature.
bool ed25519_verify(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> public_key);

// `n` random ASCII letters and digits, for names nobody should guess or meet twice.
std::string random_letters_and_digits(std::size_t n);

}  // namespace platform
