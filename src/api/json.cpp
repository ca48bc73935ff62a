/*
 * Reads JSON text into values and words what was found when a value is not the one expected.
 * parse_json refuses NUL bytes first, then excessive nesting, and only then runs the library's
 * parser, whose exceptions become returned messages. describe_found names a value by its type,
 * using float_text and the string helpers to keep it to one readable line. member and text_member
 * look up keys without failing on a missing one, giving null or empty text instead.
 */
#include "api/json.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace api {

namespace {

// Counts the nesting of objects and arrays outside strings; a malformed text is left to the parser.
bool nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The character after a backslash is passed over whatever it is, so an escaped quote
            // does not end the string and a bracket after it is still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The bracket is counted before the check, so 512 nested arrays pass and the 513th
            // refuses the text.
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Drops the library's "[json.exception.parse_error.101] " prefix: the rest is the message.
std::string reader_message(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
        const auto end = what.find("] ");
        if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned char>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
}

// Long strings are cut on a character boundary so that a failure stays one readable line.
constexpr std::size_t kMaxShownString = 120;

std::string_view shown_part(std::string_view text) {
    if (text.size() <= kMaxShownString) return text;
    // Steps back while the byte at the cut continues a character: with a three-byte character at
    // 119 to 121, end goes from 120 to 119 and the whole character is left out.
    std::size_t end = kMaxShownString;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

Expected<Json, std::string> parse_json(std::string_view text) {
    // The reader stops at a NUL byte as if the text ended there, and JSON holds none: refuse the
    // text rather than read only what comes before it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        std::size_t line = 1, column = 1;
        for (const char c : text.substr(0, nul)) {
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return unexpected("parse error at line " + std::to_string(line) + ", column " +
                          std::to_string(column) + ": a NUL byte, which JSON text never holds");
    }
    if (nests_too_deep(text)) {
        return unexpected("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        return unexpected(reader_message(e.what()));
    }
}

std::string float_text(double value) {
    // Shortest round-trip digits, in scientific form: "-1.2345e+02".
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) return "nan";
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    // Infinities and NaN have no digits and no exponent to split, so they are returned as written.
    if (sci.find_first_of("0123456789") == std::string_view::npos) return std::string(sci);

    const bool negative = sci.front() == '-';
    const auto e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

    std::string out = negative ? "-" : "";
    // Example: 240.5 is "2.405e+02", so digits is "2405", exponent 2 and whole 3, which gives
    // "240.5"; 0.05 is "5e-02" and gets one zero after "0."; 1.5e-7 lies below the range and keeps
    // its exponent.
    if (exponent < -5 || exponent > 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "e" + std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return out;
}

std::string describe_found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        // The parser stores non-negative integers as unsigned, so values above the signed 64-bit
        // maximum keep their digits.
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            const auto shown = shown_part(text);
            std::string out = "string \"";
            append_escaped(out, shown);
            // The ellipsis marks a cut string and stands inside the quotes; the cut counts raw
            // bytes, before escaping lengthens them.
            if (shown.size() < text.size()) out += "\xE2\x80\xA6";  // …
            out += '"';
            return out;
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "nothing";
}

const Json& member(const Json& value, const char* key) {
    // One shared null serves every miss, so a reference can be returned in all cases. A found
    // member lives inside value, so its reference must not outlive value.
    static const Json null;
    if (!value.is_object()) return null;
    const auto it = value.find(key);
    return it == value.end() ? null : *it;
}

std::string text_member(const Json& value, const char* key) {
    const Json& found = member(value, key);
    return found.is_string() ? found.get<std::string>() : std::string();
}

}  // namespace api
