#pragma once

#include <memory>
#include <optional>
#include <string>

#include "markdown/copier.h"
#include "theme/theme.h"
#include "ui/div.h"

namespace ui {
class App;
class Window;
}  // namespace ui

// Code blocks and tables that may be wider than the transcript: a horizontally scrolling area
// whose scroll and wrap setting outlive the frame, with a tool bar for code.
namespace markdown {

UI_ACTION(markdown, ScrollLeft);
UI_ACTION(markdown, ScrollRight);

// The arrow keys of a focused wide block.
void bind_keys(ui::App& app);

struct CodeTools {
    ui::AnyElement copy;  // the copy button
    std::optional<std::string> lang;
};

struct WideBlock {
    std::string key;
    Theme theme;
    std::shared_ptr<BlockStates> blocks;  // none: the state lives for this frame only
    ui::AnyElement content;
    std::optional<CodeTools> tools;  // code blocks have them, tables not

    ui::AnyElement render(ui::Window& window, ui::App& app);
};

// The small pill of the wide blocks' tools; the caller adds the click.
ui::Div block_button(ui::ElementId id, const std::string& label, const Theme& theme);

}  // namespace markdown
