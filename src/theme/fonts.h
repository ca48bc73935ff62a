#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace theme {

// The five built-in font files, in registration order: "Comfortaa" 400, then "Libre Franklin"
// 400, 500, 400 italic and 500 italic. The bytes are the program's own, never copied.
std::vector<std::span<const uint8_t>> font_files();

}  // namespace theme
