#pragma once

#include <string>

#include "ui/text_system.h"

namespace ui_test {

// One text system for the whole test program, with the built-in fonts registered from the files
// in the source tree ("Libre Franklin" and "Comfortaa").
ui::TextSystem& text_system();

inline const char* kFamily = "Libre Franklin";

}  // namespace ui_test
