#pragma once

#include "theme/theme.h"
#include "ui/div.h"

// Pieces the pane's header and composer share.
namespace pieces {

// The box of a pane menu with the given id: 288 px wide, at most 360 px high and scrolling, on
// the pane's background with a thin border and round corners; it keeps the mouse from what lies
// beneath. Its caller places it, fills it and closes it on a press outside.
ui::Div menu_panel(ui::ElementId id, const Theme& theme);

}  // namespace pieces
