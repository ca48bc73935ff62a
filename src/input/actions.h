/*
 * Declares one action type per editing command, together with the key context and the function
 * that binds keys to them. The types carry no key themselves: a keystroke is tied to an action in
 * key_bindings, so a new action needs an entry there before a key can reach it.
 */
#pragma once

#include <vector>

#include "ui/action.h"
#include "ui/keymap.h"

namespace input {

// The text-input actions, bound in the key context "TextInput".
UI_ACTION(text_input, Undo);
UI_ACTION(text_input, Redo);
UI_ACTION(text_input, WordLeft);
UI_ACTION(text_input, WordRight);
UI_ACTION(text_input, SelectWordLeft);
UI_ACTION(text_input, SelectWordRight);
UI_ACTION(text_input, DeleteWordLeft);
UI_ACTION(text_input, DeleteWordRight);
UI_ACTION(text_input, Backspace);
UI_ACTION(text_input, Delete);
UI_ACTION(text_input, Left);
UI_ACTION(text_input, Right);
UI_ACTION(text_input, SelectLeft);
UI_ACTION(text_input, SelectRight);
UI_ACTION(text_input, SelectAll);
UI_ACTION(text_input, Paste);
UI_ACTION(text_input, Copy);
UI_ACTION(text_input, Cut);
UI_ACTION(text_input, Home);
UI_ACTION(text_input, End);
UI_ACTION(text_input, Submit);
UI_ACTION(text_input, Newline);
UI_ACTION(text_input, Up);
UI_ACTION(text_input, Down);
UI_ACTION(text_input, SelectUp);
UI_ACTION(text_input, SelectDown);
UI_ACTION(text_input, ShowCharacterPalette);

// The bindings take their context from this constant, so an input has to use the same string for
// its keys to match.
inline constexpr const char* kKeyContext = "TextInput";

// The 27 key bindings of every text input, in registration order.
std::vector<ui::KeyBinding> key_bindings();

}  // namespace input
