/*
 * Converts between byte offsets in UTF-8 text and the UTF-16 units of the platform's input method,
 * and decodes characters at such offsets. The functions share one fact: a continuation byte never
 * starts a character, so boundaries are found by stepping over such bytes. Bytes that do not
 * decode become U+FFFD.
 */
#include "input/editing/offsets.h"

#include "ui/utf8.h"

namespace input::editing {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool is_char_boundary(std::string_view text, size_t offset) {
    // The end is handled before the text is indexed, since there is no byte at that offset.
    if (offset == 0 || offset == text.size()) return true;
    if (offset > text.size()) return false;
    return !is_continuation(text[offset]);
}

size_t clamp_to_char_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return text.size();
    while (offset > 0 && is_continuation(text[offset])) --offset;
    return offset;
}

size_t utf16_from_byte(std::string_view text, size_t b) {
    size_t units = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n && i < b; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Characters of four bytes need a surrogate pair. In "aé😀" the lead bytes add 1, 1 and 2,
        // so byte offset 3 gives 2 and the end gives 4.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

size_t byte_from_utf16(std::string_view text, size_t u) {
    size_t units = 0, i = 0;
    const size_t n = text.size();
    // In "aé😀", u = 2 stops at byte 3, while u = 3 falls inside the pair and gives 7.
    while (i < n && units < u) {
        const auto c = static_cast<unsigned char>(text[i]);
        units += c >= 0xF0 ? 2 : 1;
        ++i;
        while (i < n && is_continuation(text[i])) ++i;
    }
    return i;
}

char32_t decode_at(std::string_view text, size_t offset, size_t* length) {
    char32_t c = 0xFFFD;
    size_t len = offset < text.size() ? ui::utf8_sequence(text, offset, c) : 0;
    // A bad byte still counts as length 1, so a caller stepping by the length moves on.
    if (len == 0) c = 0xFFFD, len = offset < text.size() ? 1 : 0;
    if (length) *length = len;
    return c;
}

char32_t decode_before(std::string_view text, size_t offset) {
    if (offset == 0 || offset > text.size()) return 0xFFFD;
    size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && is_continuation(text[start])) --start;
    return decode_at(text, start);
}

std::optional<char32_t> single_scalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t len = 0;
    const char32_t c = decode_at(text, 0, &len);
    if (len != text.size()) return std::nullopt;
    return c;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const size_t len = ui::utf8_sequence(text, i, c);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Goes on one byte at a time, so valid text right after a bad byte is kept.
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace input::editing
