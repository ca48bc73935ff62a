#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/events.h"

namespace ui {

// One key press with its modifiers, written "cmd-shift-g", "ctrl-tab", "cmd--", "escape".
// Modifiers are "cmd", "ctrl", "alt", "shift" before the key; on Linux "cmd" and "ctrl" are both
// the Control key. Keys are lower-case letters, digits, punctuation ("=", "+", "-", ...) or names:
// escape, enter, tab, space, backspace, delete, insert, left, right, up, down, home, end, pageup,
// pagedown, f1 ... f24.
struct Keystroke {
    Modifiers modifiers;
    std::string key;
    // The text the press types, when it types any (no Control or Alt held).
    std::optional<std::string> key_char;

    static std::optional<Keystroke> parse(std::string_view text);
    // A fixed keystroke text of the program: one that fails to parse is a defect and stops it.
    static Keystroke parse_fixed(std::string_view text);

    // Canonical notation: "ctrl-alt-shift-key".
    std::string text() const;
    // As menus show it: "Ctrl+Shift+G".
    std::string display() const;

    // Whether this keystroke, as bound, is what `typed` pressed. A shifted symbol matches both
    // its own key and its unshifted key with shift ("ctrl-shift-=" typed gives "+").
    bool matches(const Keystroke& typed) const;

    // Same modifiers and key; the typed text does not take part.
    bool operator==(const Keystroke& other) const {
        return modifiers == other.modifiers && key == other.key;
    }
};

// The keystroke of a Qt key press: its key code, modifier flags and typed text (none for a bare
// modifier or an unknown key).
std::optional<Keystroke> keystroke_from_qt_key(int key, unsigned modifiers,
                                               const std::string& text);

// "cmd-k escape" -> two keystrokes; nullopt when any part fails to parse.
std::optional<std::vector<Keystroke>> parse_keystrokes(std::string_view text);

}  // namespace ui
