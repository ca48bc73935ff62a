#pragma once

#include <optional>

#include "api/messenger.h"
#include "ui/app.h"

class Velmora;

// What the rail and its account menu show of updates: the offer the root view holds (the dot
// and the "update" row), and whether automatic updates are on (the row that turns them on or
// off), absent while no updater runs.
namespace rail {

struct Updates {
    std::optional<api::Update> offer;
    std::optional<bool> automatic;
};

Updates updates(const Velmora& pane, const ui::App& app);

}  // namespace rail
