#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);

// Ed25519 checks through libsodium, which is opened by the first check (a release's) rather than
// loaded with the program.
class SignatureLibrary {
public:
    // Opens library `file`; when it can't be, every check fails with the reason.
    explicit SignatureLibrary(const char* file);

    // The one the program checks with, opened at its first use.
    static const SignatureLibrary& shared();

    // Whether `signature` (64 bytes) is the Ed25519 signature of `message` by `public_key` (32
    // bytes); any other length is no signature. Without the library, false with the reason in
    // `error`.
    bool verify(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
                std::span<const std::uint8_t> public_key, std::string& error) const;

private:
    int (*verify_detached_)(const unsigned char*, const unsigned char*, unsigned long long,
                            const unsigned char*) = nullptr;
    std::string error_;
};

inline bool ed25519_verify(std::span<const std::uint8_t> signature,
                           std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t> public_key, std::string& error) {
    return SignatureLibrary::shared().verify(signature, message, public_key, error);
}

// Fills `out` from the kernel's secure random source.
void random_bytes(std::span<std::uint8_t> out);

// `n` random ASCII letters and digits, for names nobody should guess or meet twice.
std::string random_letters_and_digits(std::size_t n);

}  // namespace platform
