#pragma once

#include <vector>

#include "ui/menu.h"

// The menu bar: Velmora, File, Edit, View and Agent.
std::vector<ui::Menu> menus();
