/*
 * Converts UTF-8 to UTF-16 for shaping and records, in both directions, which offset matches
 * which, replacing malformed input with U+FFFD.
 */
#include "ui/shaped_line_impl.h"

namespace ui {

// Both tables hold one extra entry for the end of the text. For "aé" (3 bytes) utf16_at_byte is 0,
// 1, 1, 2 and byte_at_utf16 is 0, 1, 3.
void convert_utf8(std::string_view text, QString& utf16, std::vector<uint32_t>& utf16_at_byte,
                  std::vector<uint32_t>& byte_at_utf16) {
    utf16.clear();
    utf16.reserve(static_cast<qsizetype>(text.size()));
    utf16_at_byte.assign(text.size() + 1, 0);
    byte_at_utf16.clear();
    byte_at_utf16.reserve(text.size() + 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        const auto cont = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(1)) {
            // Lead bytes C0 and C1 are refused above as overlong. C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9.
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                len = 3;
            } else {
                // len stays 1, so the lead byte alone is replaced and the bytes after it are each
                // decoded afresh.
                cp = 0xFFFD;
            }
        } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                len = 4;
            } else {
                cp = 0xFFFD;
            }
        }
        const auto at = static_cast<uint32_t>(utf16.size());
        for (size_t k = 0; k < len; ++k) utf16_at_byte[i + k] = at;
        if (cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600, giving the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            utf16.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
            utf16.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
            // Both halves of the pair map to the sequence's first byte, so no UTF-16 offset lands
            // inside a character.
            byte_at_utf16.push_back(static_cast<uint32_t>(i));
            byte_at_utf16.push_back(static_cast<uint32_t>(i));
        } else {
            utf16.append(QChar(static_cast<char16_t>(cp)));
            byte_at_utf16.push_back(static_cast<uint32_t>(i));
        }
        i += len;
    }
    utf16_at_byte[n] = static_cast<uint32_t>(utf16.size());
    byte_at_utf16.push_back(static_cast<uint32_t>(n));
}

}  // namespace ui
