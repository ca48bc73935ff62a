/*
 * Checks SipHash against fixed results with two round settings, then checks that a message fed to
 * SipHasher in pieces hashes the same as one passed whole to siphash13.
 */
#include "platform/crypto/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SipHash, OneThreeWithZeroKeysMatchesTheReference) {
    // Reference values from an independent SipHash-1-3 with both keys zero.
    struct Case {
        std::string bytes;
        std::uint64_t hash;
    };
    // The lengths sit around the eight-byte block size, and the 0xff bytes would show up a char
    // widened with its sign.
    const Case cases[] = {
        {"\xff", 0x30406ea523c53defULL},
        {"a", 0x407448d2b89b1813ULL},
        {"a\xff", 0x719b50b9a4f0e9f3ULL},
        {"hello", 0xe2e77b41cb4e1f9eULL},
        {"hello\xff", 0xe037876b880b8ed9ULL},
        {"0123456", 0x810aaf7acf670379ULL},       // one byte short of a block
        {"01234567", 0xda3dcedf84ea6cc6ULL},      // one whole block
        {"01234567\xff", 0x5afa6202e1213f4dULL},  // one past
        {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451eULL},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::siphash13(c.bytes), c.hash) << c.bytes;
}

TEST(SipHash, TwoFourMatchesThePublishedVectors) {
    // The designers' key 00..0f; messages of 0 and of 15 bytes 00, 01, ...
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    platform::SipHasher empty(k0, k1, 2, 4);
    EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ULL);
    // Fifteen bytes make one whole block and seven left over, the longest possible remainder.
    std::string message;
    for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
    platform::SipHasher fifteen(k0, k1, 2, 4);
    fifteen.write(message);
    EXPECT_EQ(fifteen.finish(), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, WritingInPiecesIsWritingAtOnce) {
    const std::string text = "Markdown *text* that crosses several eight-byte blocks";
    // Both ends are included: cut 0 sends all the text through write_byte, and the last cut sends
    // it all through write.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        platform::SipHasher h(0, 0);
        h.write(std::string_view(text).substr(0, cut));
        for (char c : text.substr(cut)) h.write_byte(static_cast<std::uint8_t>(c));
        EXPECT_EQ(h.finish(), platform::siphash13(text)) << cut;
    }
}

}  // namespace
