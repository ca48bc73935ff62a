#pragma once

#include <string>

#include "theme/theme.h"
#include "ui/context.h"
#include "ui/div.h"
#include "ui/tooltip.h"

namespace ui {
class Window;
}

// The content of a hover hint: one short text in a small rounded box.
struct ComposerTip {
    std::string text;

    ui::AnyElement render(ui::Window& window, ui::Context<ComposerTip>& cx);
};

// The same box, for a tooltip drawn without a view of its own.
ui::Div composer_tip(std::string text, const Theme& theme);

// A hover hint in that box: its view is made only when it shows, while the window lays out its
// frame.
ui::TooltipBuilder composer_hint(std::string text, ui::Window& window);
