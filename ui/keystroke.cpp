/*
 * Parses keystrokes such as ctrl-shift-p, writes them back as text or as labels, and decides
 * whether a bound keystroke fits a typed one. Parsing takes the modifiers off the front, checks
 * what is left as a key, and derives the text that the key would type. The two symbol strings
 * serve both typed text and matching: the same index gives a key's symbol without and with shift.
 */
#include "ui/keystroke.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/log.h"

namespace ui {
namespace {

constexpr std::array<std::string_view, 15> kNamedKeys = {
    "escape", "enter", "tab",  "space", "backspace", "delete", "insert",  "left",
    "right",  "up",    "down", "home",  "end",       "pageup", "pagedown"};

// Unshifted and shifted symbols of the US layout, pairwise.
constexpr std::string_view kUnshifted = "`1234567890-=[]\\;',./";
// Must keep the length and order of kUnshifted, because an index found in one string is used in
// the other: 1 and ! are both at index 1.
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";

// Accepts f1 to f24. The length check keeps the number to two digits, and the test of key[1]
// refuses a leading zero as in f01.
bool is_function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24 && key[1] != '0';
}

bool is_valid_key(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        // Space goes by its name, and capitals are refused: a capital A is written shift-a.
        return c > ' ' && c < 127 && !(c >= 'A' && c <= 'Z');
    }
    for (std::string_view named : kNamedKeys)
        if (key == named) return true;
    return is_function_key(key);
}

std::optional<std::string> typed_text(const Modifiers& m, std::string_view key) {
    // With control, alt or platform held, the key is a command and types nothing.
    if (m.control || m.alt || m.platform) return std::nullopt;
    if (key == "space") return std::string(" ");
    if (key.size() != 1) return std::nullopt;
    char c = key[0];
    // So shift-a types A and shift-1 types !, while a character that is neither a small letter nor
    // in the table stays as it is.
    if (m.shift) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (auto i = kUnshifted.find(c); i != std::string_view::npos) {
            c = kShifted[i];
        }
    }
    return std::string(1, c);
}

std::string capitalised(std::string_view key) {
    if (key == "escape") return "Esc";
    if (key == "pageup") return "PgUp";
    if (key == "pagedown") return "PgDown";
    std::string out(key);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

}  // namespace

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
    Keystroke k;
    std::string_view rest = text;
    for (;;) {
        const size_t dash = rest.find('-');
        // A dash at the very start is the key itself, not a separator: ctrl-- gives up ctrl- and
        // leaves the key -.
        if (dash == std::string_view::npos || dash == 0) break;
        const std::string_view mod = rest.substr(0, dash);
        // Both spellings set the same modifier, so cmd-s and ctrl-s parse to the same keystroke.
        if (mod == "cmd" || mod == "ctrl") {
            k.modifiers.control = true;
        } else if (mod == "alt") {
            k.modifiers.alt = true;
        } else if (mod == "shift") {
            k.modifiers.shift = true;
        } else {
            return std::nullopt;
        }
        rest = rest.substr(dash + 1);
    }
    // Also refuses an empty key, as left by a text ending in its separator, such as ctrl-a-less
    // "ctrl-".
    if (!is_valid_key(rest)) return std::nullopt;
    k.key = std::string(rest);
    k.key_char = typed_text(k.modifiers, k.key);
    return k;
}

// For keystrokes written into the program, where a bad one is a programming error: it stops the
// process. Text from elsewhere belongs in parse, which returns nothing instead.
Keystroke Keystroke::parse_fixed(std::string_view text) {
    std::optional<Keystroke> k = parse(text);
    if (!k) {
        platform::log_problem("a fixed keystroke of the program does not parse:", text);
        std::abort();
    }
    return *k;
}

std::string Keystroke::text() const {
    std::string out;
    // Platform is written as ctrl too, so parsing this text again gives control in its place.
    if (modifiers.control || modifiers.platform) out += "ctrl-";
    if (modifiers.alt) out += "alt-";
    if (modifiers.shift) out += "shift-";
    return out + key;
}

std::string Keystroke::display() const {
    std::string out;
    if (modifiers.control || modifiers.platform) out += "Ctrl+";
    if (modifiers.alt) out += "Alt+";
    if (modifiers.shift) out += "Shift+";
    return out + capitalised(key);
}

bool Keystroke::matches(const Keystroke& typed) const {
    if (*this == typed) return true;
    // Only shifted symbols get a second try. Letters are not in kShifted and need the exact match
    // above.
    if (!typed.modifiers.shift || typed.key.size() != 1) return false;
    const size_t i = kShifted.find(typed.key[0]);
    if (i == std::string_view::npos) return false;
    Keystroke unshifted = typed;
    unshifted.key = std::string(1, kUnshifted[i]);
    Keystroke without_shift = typed;
    without_shift.modifiers.shift = false;
    // When ? is typed with shift held, this tries shift-/ and then a plain ?, so a binding may be
    // written either way.
    return *this == unshifted || *this == without_shift;
}

// One bad word rejects the whole text, while empty or blank text gives an empty list, not a
// failure. Runs of spaces count as one separator.
std::optional<std::vector<Keystroke>> parse_keystrokes(std::string_view text) {
    std::vector<Keystroke> out;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::optional<Keystroke> k = Keystroke::parse(text.substr(pos, end - pos));
        if (!k) return std::nullopt;
        out.push_back(std::move(*k));
        pos = end;
    }
    return out;
}

}  // namespace ui
