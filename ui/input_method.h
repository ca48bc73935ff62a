#pragma once

#include <optional>
#include <string>

#include "ui/geometry.h"
#include "ui/input_handler.h"

namespace ui {

// One step of the platform's input method, as it arrives: text to commit, and the text being
// composed with the caret's place in it. Positions are UTF-16 code units, as the platform counts.
struct InputMethodEvent {
    std::string commit;
    std::string preedit;
    std::optional<size_t> preedit_cursor;  // in the preedit
    // Text around the caret the commit replaces: start relative to the caret, and length.
    int replace_from = 0;
    size_t replace_length = 0;
};

// What the input method asks about the focused text.
enum class InputMethodQuery : uint8_t {
    Enabled,
    CursorRectangle,   // where the caret is drawn (for the candidate window)
    SurroundingText,   // the whole text
    CursorPosition,    // the caret, UTF-16
    AnchorPosition,    // the other end of the selection, UTF-16
    CurrentSelection,  // the selected text
};

struct InputMethodAnswer {
    bool enabled = false;
    std::optional<Bounds> rectangle;
    std::optional<std::string> text;
    std::optional<size_t> position;
};

// Hands an input-method step to the focused element's handler: the commit replaces what is
// being composed (or the selection), then the new composition is marked. An empty step ends a
// composition and drops its text.
void apply_input_method_event(InputHandler& handler, const InputMethodEvent& event, Window& window,
                              App& app);
InputMethodAnswer answer_input_method_query(InputHandler* handler, InputMethodQuery query,
                                            Window& window, App& app);

}  // namespace ui
