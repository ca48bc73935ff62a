/*
 * Computes SipHash over input that may arrive in pieces of any size. write and write_byte gather
 * bytes into 64-bit little-endian blocks, compress mixes each full block into the four state
 * words, and finish adds the leftover bytes and the length. length_ counts all bytes so far, and
 * its low three bits tell how many wait in tail_, so the way the input is split doesn't change the
 * result.
 */
#include "platform/crypto/siphash.h"

#include <bit>
#include <cstring>

namespace platform {

namespace {

void round(std::uint64_t (&v)[4]) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

// memcpy because p need not be aligned for a 64-bit read; the swap gives big-endian machines the
// same hash.
std::uint64_t load_le(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

}  // namespace

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds)
    : v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL},
      c_rounds_(c_rounds),
      d_rounds_(d_rounds) {}

// The block enters v_[3] before the rounds and v_[0] after them; the loop in write must keep the
// same order.
void SipHasher::compress(std::uint64_t block) {
    v_[3] ^= block;
    for (int i = 0; i < c_rounds_; ++i) round(v_);
    v_[0] ^= block;
}

void SipHasher::write(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    // Fill an unfinished block first, then whole blocks straight from the input.
    while (n > 0 && (length_ & 7) != 0) {
        write_byte(static_cast<std::uint8_t>(*p++));
        --n;
    }
    // The state stays in locals here: stores to members could alias the input bytes.
    std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
    const std::size_t blocks = n / 8;
    for (std::size_t b = 0; b < blocks; ++b, p += 8) {
        const std::uint64_t m = load_le(p);
        v[3] ^= m;
        if (c_rounds_ == 1) {
            round(v);
        } else {
            for (int i = 0; i < c_rounds_; ++i) round(v);
        }
        v[0] ^= m;
    }
    // Must come before the leftover bytes: write_byte works on the members.
    for (int i = 0; i < 4; ++i) v_[i] = v[i];
    n -= blocks * 8;
    // Adding a multiple of 8 keeps the low three bits zero, so the leftovers start at the bottom
    // of an empty tail_.
    length_ += blocks * 8;
    while (n > 0) {
        write_byte(static_cast<std::uint8_t>(*p++));
        --n;
    }
}

void SipHasher::write_byte(std::uint8_t byte) {
    // With length_ = 10, two bytes are waiting and this one is shifted by 16 bits.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
        compress(tail_);
        tail_ = 0;
    }
}

// Works on a copy of the state, so more bytes can be written afterwards and finish called again.
std::uint64_t SipHasher::finish() const {
    std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
    // At most seven bytes wait in tail_, so the top byte is free for the length modulo 256: 300
    // bytes put 44 there.
    const std::uint64_t last = tail_ | (length_ << 56);
    v[3] ^= last;
    for (int i = 0; i < c_rounds_; ++i) round(v);
    v[0] ^= last;
    v[2] ^= 0xff;
    for (int i = 0; i < d_rounds_; ++i) round(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::uint64_t siphash13(std::string_view bytes) {
    SipHasher h(0, 0);
    h.write(bytes);
    return h.finish();
}

}  // namespace platform
