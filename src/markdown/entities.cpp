/*
 * Turns one entity or character reference into UTF-8 text. decode_entity checks the outer "&" and
 * ";" first; a body that starts with "#" goes through numeric and then append_utf8, while other
 * bodies are looked up in kNamed. A malformed reference and an unknown name both give no value,
 * but a well-formed number that is no scalar value still gives text.
 */
#include "markdown/entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace markdown {

namespace {

struct Named {
    std::string_view name;  // without "&" and ";"
    std::string_view text;
};

constexpr Named kNamed[] = {
#include "markdown/entity_table.inc"
};
static_assert(std::is_sorted(std::begin(kNamed), std::end(kNamed),
                             [](const Named& a, const Named& b) { return a.name < b.name; }),
              "the lookup searches the names in order");

// The cap after each digit keeps the product at most 0x110000 * 16 + 15, which fits 32 bits, so a
// long digit string cannot wrap round to a valid value.
std::optional<char32_t> numeric(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char ch : digits) {
        int d;
        if (ch >= '0' && ch <= '9') {
            d = ch - '0';
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            d = ch - 'a' + 10;
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            d = ch - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Anything past the last scalar value is as invalid as any larger number.
        value = std::min<std::uint32_t>(value * base + d, 0x110000);
    }
    const bool valid = value != 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
    return valid ? static_cast<char32_t>(value) : U'\uFFFD';
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::string> decode_entity(std::string_view reference) {
    if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';')
        return std::nullopt;
    const std::string_view body = reference.substr(1, reference.size() - 2);
    if (body.front() == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        // "&#x23;" passes "23" with base 16, giving 2 * 16 + 3 = 35. "&#;" and "&#x;" pass no
        // digits and so decode to nothing.
        const auto c = numeric(body.substr(hex ? 2 : 1), hex ? 16 : 10);
        if (!c) return std::nullopt;
        std::string out;
        append_utf8(out, *c);
        return out;
    }
    // The comparison is case-sensitive and needs kNamed sorted; lower_bound may land on a later
    // name, hence the equality check.
    const auto it = std::lower_bound(std::begin(kNamed), std::end(kNamed), body,
                                     [](const Named& n, std::string_view b) { return n.name < b; });
    if (it == std::end(kNamed) || it->name != body) return std::nullopt;
    return std::string(it->text);
}

}  // namespace markdown
