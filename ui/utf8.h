#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

// Length of the well-formed UTF-8 sequence starting at byte i of s, with its scalar value in c;
// 0 when the bytes there are not one (a stray continuation byte, a cut sequence, an overlong
// form, a surrogate or a value past U+10FFFF).
inline size_t utf8_sequence(std::string_view s, size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return 0;
        c = (c << 6) | (n & 0x3F);
    }
    const bool overlong =
        (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

}  // namespace ui
