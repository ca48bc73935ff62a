/*
 * Removes Unicode white space from UTF-8 text by walking it one code point at a time. Both public
 * functions advance by the length `decode` returns, which is at least 1, so the walk ends on any
 * input. A byte that starts no complete sequence counts as text and is kept.
 */
#include "api/white_space.h"

#include <cstdint>

namespace api {

namespace {

// The zero-width space U+200B lies just past the 0x2000-0x200a range and counts as text.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// The code point that starts at `at` and its length; invalid bytes count as one non-white unit.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    if (lead >= 0x80 && (lead < 0xc2 || lead > 0xf4)) return {0xfffd, 1};
    if (at + length > text.size()) return {0xfffd, 1};
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1f
                 : length == 3 ? lead & 0x0f
                               : lead & 7;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return {0xfffd, 1};
        // Each continuation byte adds six bits: for c2 a0, 0x02 shifted gives 0x80, and 0x20 makes
        // it 0xa0, a no-break space.
        c = (c << 6) | (byte(at + i) & 0x3f);
    }
    return {c, length};
}

}  // namespace

std::string_view trim_white(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto [c, length] = decode(text, start);
        if (!is_white(c)) break;
        start += length;
    }
    std::size_t end = start;
    // Goes forward because `decode` needs a lead byte; `end` stops after the last non-white unit,
    // so inner spaces stay.
    for (std::size_t at = start; at < text.size();) {
        const auto [c, length] = decode(text, at);
        at += length;
        if (!is_white(c)) end = at;
    }
    return text.substr(start, end - start);
}

std::string join_white(std::string_view text) {
    std::string out;
    bool gap = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decode(text, at);
        if (is_white(c)) {
            // A gap is noted only after some output and written only before more text, so " a \n b
            // " gives "a b".
            gap = !out.empty();
        } else {
            if (gap) out.push_back(' ');
            gap = false;
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace api
