#pragma once

#include <cstdint>

namespace ui {

// The system's window appearance.
enum class Appearance : uint8_t { Light, VibrantLight, Dark, VibrantDark };

inline bool is_dark(Appearance a) { return a == Appearance::Dark || a == Appearance::VibrantDark; }

}  // namespace ui
