#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ui {
class App;
class TextSystem;
}  // namespace ui

namespace theme {

// The five built-in font files, in registration order: "Comfortaa" 400, then "Libre Franklin"
// 400, 500, 400 italic and 500 italic. The bytes are the program's own, never copied.
std::vector<std::span<const uint8_t>> font_files();

// Registers the built-in fonts with the application's text system in one call. A failure is one
// line on standard error; the program goes on with the system's fonts.
void load_fonts(ui::App& cx);

// The same with any font files and text system; false when registration failed.
bool load_fonts(ui::TextSystem& text_system, std::span<const std::span<const uint8_t>> files);

}  // namespace theme
