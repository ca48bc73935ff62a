#pragma once

namespace ui {

// Makes sure the process has its one Qt application object, so that fonts, text and painting
// work in programs, tests and benchmarks before (or without) a window. Creates it at most once;
// an application object made elsewhere is used as it is.
void ensure_gui_application();

}  // namespace ui
