#pragma once

#include "ui/color.h"
#include "ui/div.h"

// The busy marker of the pane's screens, in a colour: a small ring of 16 px.
namespace pieces {

ui::Div running_in(ui::Hsla color);

}  // namespace pieces
