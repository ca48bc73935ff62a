#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// SipHash with a 128-bit key (k0, k1) and a 64-bit result, in its 1-3 form (one compression
// round per block, three finalisation rounds) or any other. Fast for short inputs, and with a
// key it is hard to find collisions for.
class SipHasher {
public:
    SipHasher(std::uint64_t k0, std::uint64_t k1, int c_rounds = 1, int d_rounds = 3);

    void write(std::string_view bytes);
    void write_byte(std::uint8_t byte);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t block);

    std::uint64_t v_[4];
    std::uint64_t tail_ = 0;  // the bytes of an unfinished block, little-endian
    std::uint64_t length_ = 0;
    int c_rounds_, d_rounds_;
};

// SipHash-1-3 with both keys zero over the bytes.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace platform
