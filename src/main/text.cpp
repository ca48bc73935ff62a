/*
 * Turns text and numbers into short display strings. first_line splits off lines, trims each
 * through next_char and is_space, and cuts the first that has content by characters rather than
 * bytes. group works on plain decimal digits.
 */
#include "main/text.h"

namespace {

constexpr size_t kPreviewLength = 160;

// Decodes the character at text[i] and moves i past it; a broken sequence counts as one
// character per byte.
char32_t next_char(std::string_view text, size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. For "é", bytes c3 a9, the length is 2, the mask leaves 3,
    // and (3 << 6) | 0x29 gives 0xe9. A stray continuation byte gets 0.
    size_t length = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xe  ? 3
                    : (b >> 3) == 0x1e ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xfffd;
    }
    char32_t c = length == 1 ? b : b & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(text[i + k]);
        // Only one byte is skipped, so the bytes after a broken lead are decoded afresh and a
        // valid character among them is kept.
        if ((cont & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | (cont & 0x3f);
    }
    i += length;
    return c;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

std::string_view trimmed(std::string_view line) {
    size_t start = 0, end = 0;  // byte range of the text between the blanks
    bool seen = false;
    for (size_t i = 0; i < line.size();) {
        const size_t at = i;
        // next_char moves i, so at marks where the character began and i where it ended. For " a b
        // " start is 1 and end is 4, giving "a b".
        if (!is_space(next_char(line, i))) {
            if (!seen) start = at;
            seen = true;
            end = i;
        }
    }
    return seen ? line.substr(start, end - start) : std::string_view{};
}

}  // namespace

std::string first_line(std::string_view text) {
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view kept = trimmed(line);
        if (kept.empty()) continue;
        size_t i = 0, count = 0;
        // i stops on a character boundary, so the cut never splits a sequence. Exactly 160
        // characters are returned whole; 161 become 160 and the ellipsis.
        while (i < kept.size() && count < kPreviewLength) {
            next_char(kept, i);
            ++count;
        }
        if (i == kept.size()) return std::string(kept);
        return std::string(kept.substr(0, i)) + "\u2026";
    }
    return {};
}

std::string group(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1234567 gets them before
        // indexes 1 and 4. The i > 0 test keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
