#pragma once

namespace ui {

// The system's window appearance.
enum class Appearance { Light, VibrantLight, Dark, VibrantDark };

}  // namespace ui
