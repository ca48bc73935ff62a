#include "platform/crypto/digest.h"

#include <sodium.h>

#include <cstdlib>

namespace platform {

namespace {

void ready() {
    // Safe to call more than once and from several threads.
    if (sodium_init() < 0) std::abort();
}

}  // namespace

Sha256 sha256(std::span<const std::uint8_t> bytes) {
    ready();
    Sha256 digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return digest;
}

bool ed25519_verify(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> public_key) {
    if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    ready();
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       public_key.data()) == 0;
}

std::string random_letters_and_digits(std::size_t n) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ready();
    std::string text(n, '\0');
    for (char& c : text) c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return text;
}

}  // namespace platform
