#pragma once

#include <string>
#include <string_view>

#include "markdown/copier.h"
#include "markdown/parsed.h"
#include "theme/theme.h"
#include "ui/color.h"
#include "ui/element.h"

namespace ui {
class App;
class Window;
}  // namespace ui

namespace chat {

// A text of the transcript drawn as Markdown in `colour`, its blocks from the pane's cache and
// keyed from `key`, so that selections, copy buttons and wide blocks find their state again.
ui::AnyElement body(const markdown::Parsed& parsed, std::string_view text, const std::string& key,
                    ui::Hsla colour, const Theme& theme, const markdown::Copier& copier,
                    ui::Window& window, ui::App& app);

}  // namespace chat
