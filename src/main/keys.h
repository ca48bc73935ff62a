#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/keymap.h"

namespace ui {
class App;
}

// The application's key bindings, in the order they are registered. "cmd" is Control on Linux.
std::vector<ui::KeyBinding> app_bindings();

// The zoom keys: a step of +1 zooms in, -1 out, anything else is actual size.
struct ZoomKey {
    const char* keystroke;
    int32_t step;
};
std::span<const ZoomKey> zoom_keys();
std::vector<ui::KeyBinding> zoom_bindings();

// Hands each table to the framework in one batch.
void bind_app_keys(ui::App& cx);
void bind_zoom_keys(ui::App& cx);

// The application-wide handlers of Zoom In, Zoom Out and Actual Size.
void handle_zoom_actions(ui::App& cx);
