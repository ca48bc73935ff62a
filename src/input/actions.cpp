/*
 * Builds the table that ties keystrokes to the text-input actions. Each entry carries the same key
 * context, so the keys act as editing commands just where that context is active.
 */
#include "input/actions.h"

namespace input {

// Returns a new list on each call and registers nothing itself. Plain enter is Submit while
// shift-enter is Newline, and adding shift to an arrow key selects instead of moving.
std::vector<ui::KeyBinding> key_bindings() {
    const std::string c = kKeyContext;
    return {
        {"cmd-z", Undo{}, c},
        {"cmd-shift-z", Redo{}, c},
        {"alt-left", WordLeft{}, c},
        {"alt-right", WordRight{}, c},
        {"alt-shift-left", SelectWordLeft{}, c},
        {"alt-shift-right", SelectWordRight{}, c},
        {"alt-backspace", DeleteWordLeft{}, c},
        {"alt-delete", DeleteWordRight{}, c},
        {"backspace", Backspace{}, c},
        {"delete", Delete{}, c},
        {"left", Left{}, c},
        {"right", Right{}, c},
        {"shift-left", SelectLeft{}, c},
        {"shift-right", SelectRight{}, c},
        {"cmd-a", SelectAll{}, c},
        {"cmd-v", Paste{}, c},
        {"cmd-c", Copy{}, c},
        {"cmd-x", Cut{}, c},
        {"home", Home{}, c},
        {"end", End{}, c},
        {"enter", Submit{}, c},
        {"shift-enter", Newline{}, c},
        {"up", Up{}, c},
        {"down", Down{}, c},
        {"shift-up", SelectUp{}, c},
        {"shift-down", SelectDown{}, c},
        {"ctrl-cmd-space", ShowCharacterPalette{}, c},
    };
}

}  // namespace input
