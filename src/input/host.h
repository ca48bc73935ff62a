#pragma once

#include <string>
#include <vector>

#include "input/editing/history.h"
#include "input/picture.h"

namespace input {

// What a text input needs from the view around it: the clock, its events, redraws and the news
// the window passes on to the platform's input method. The view implements it over the window
// and the entity's context; tests record what happened.
class Host {
public:
    virtual ~Host() = default;
    virtual editing::Instant now() = 0;  // the executor's clock
    virtual void emit_changed() = 0;
    virtual void emit_submitted() = 0;
    virtual void emit_pasted_images(std::vector<Picture> pictures) = 0;
    virtual void request_redraw() = 0;
    virtual void text_changed() = 0;       // tell the window the text changed
    virtual void selection_changed() = 0;  // tell the window the selection changed
    virtual void write_clipboard(std::string text) = 0;
    virtual void show_character_palette() = 0;
    virtual void show_virtual_keyboard() = 0;
    // Let the action being handled go on to the views around the input.
    virtual void propagate() = 0;
};

}  // namespace input
