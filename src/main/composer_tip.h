#pragma once

#include <string>

#include "ui/context.h"
#include "ui/div.h"

namespace ui {
class Window;
}

// The content of a hover hint: one short text in a small rounded box.
struct ComposerTip {
    std::string text;

    ui::AnyElement render(ui::Window& window, ui::Context<ComposerTip>& cx);
};
