/*
 * Supplies SHA-256 through Qt, Ed25519 checks through a libsodium opened at run time, and random
 * bytes and names from the kernel. SignatureLibrary resolves its functions once in the constructor
 * and keeps either a usable function pointer or the reason there is none, which verify hands to
 * its caller.
 */
#include "platform/crypto/digest.h"
#include "platform/library.h"

#include <sodium.h>
#include <sys/random.h>

#include <QCryptographicHash>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

// Qt's digest, which is loaded with the program already.
Sha256 sha256(std::span<const std::uint8_t> bytes) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    Sha256 out{};
    std::memcpy(out.data(), digest.constData(), out.size());
    return out;
}

// Each early return leaves verify_detached_ null, which is how verify knows that the library can't
// be used.
SignatureLibrary::SignatureLibrary(const char* file) {
    void* handle = platform::open_library(file, "libsodium", error_);
    if (!handle) return;
    // decltype takes only the types from sodium.h, so these lines don't refer to the library's
    // symbols at link time.
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_sign_verify_detached) verify_detached = nullptr;
    if (!platform::take_symbol(handle, "libsodium", "sodium_init", init, error_) ||
        !platform::take_symbol(handle, "libsodium", "crypto_sign_verify_detached", verify_detached,
                               error_))
        return;
    // sodium_init gives 1 when it has already run, which is no failure; only a negative result is.
    if (init() < 0) {
        error_ = "libsodium couldn't start";
        return;
    }
    verify_detached_ = verify_detached;
}

const SignatureLibrary& SignatureLibrary::shared() {
    // Built once even when several threads arrive together. A failed opening is kept too and isn't
    // tried again.
    static const SignatureLibrary library("libsodium.so.23");
    return library;
}

bool SignatureLibrary::verify(std::span<const std::uint8_t> signature,
                              std::span<const std::uint8_t> message,
                              std::span<const std::uint8_t> public_key, std::string& error) const {
    // libsodium gets bare pointers for these two and reads fixed lengths from them, so the sizes
    // must be checked first. A wrong size leaves `error` untouched.
    if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (!verify_detached_) {
        error = error_;
        return false;
    }
    return verify_detached_(signature.data(), message.data(), message.size(), public_key.data()) ==
           0;
}

void random_bytes(std::span<std::uint8_t> out) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on with the rest.
    while (!out.empty()) {
        const ssize_t got = getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no kernel random source: nothing secret can be made
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
}

std::string random_letters_and_digits(std::size_t n) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves out the terminating zero, giving 62.
    constexpr unsigned kLetters = sizeof kAlphabet - 1;
    // Bytes from the largest multiple of 62 up are dropped, so that every letter is as likely.
    constexpr unsigned kTaken = 256 / kLetters * kLetters;
    std::string text;
    text.reserve(n);
    std::array<std::uint8_t, 64> pool;
    // 256 / 62 * 62 is 248: byte 247 maps to index 61, '9', and 248 to 255 are skipped. A pool may
    // therefore yield fewer than 64 letters, and another is drawn until n are there.
    while (text.size() < n) {
        random_bytes(pool);
        for (std::uint8_t b : pool)
            if (b < kTaken && text.size() < n) text.push_back(kAlphabet[b % kLetters]);
    }
    return text;
}

}  // namespace platform
