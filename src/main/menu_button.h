#pragma once

#include "main/velmora.h"
#include "ui/div.h"

// Makes the button open and close the given pane menu. A press on it while its menu is open
// closes the menu there, before the menu's press-outside rule could close it and the click
// reopen it.
ui::Div toggles_menu(ui::Div button, PaneMenu::Which which, ui::Context<Velmora>& cx);
