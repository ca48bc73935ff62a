#pragma once

#include <string>
#include <string_view>

#include "markdown/copier.h"
#include "markdown/parsed.h"
#include "markdown/render.h"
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
// The same for a text that keeps growing: its blocks that did not change keep their sizes in
// `kept` and are only built while in view.
ui::AnyElement body(const markdown::Parsed& parsed, std::string_view text, const std::string& key,
                    ui::Hsla colour, const Theme& theme, const markdown::Copier& copier,
                    ui::Window& window, markdown::Kept& kept);

}  // namespace chat
