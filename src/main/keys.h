#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/keymap.h"

// The application's key bindings, in the order they are registered. "cmd" is Control on Linux.
std::vector<ui::KeyBinding> app_bindings();

// The zoom keys: a step of +1 zooms in, -1 out, anything else is actual size.
struct ZoomKey {
    const char* keystroke;
    int32_t step;
};
std::span<const ZoomKey> zoom_keys();
std::vector<ui::KeyBinding> zoom_bindings();
