#pragma once

#include <array>

#include "state/activity.h"

// The permission modes as the pane menu offers them.
namespace permission {

struct Mode {
    state::Permissions mode;
    const char* label;
    const char* description;
};

inline constexpr std::array<Mode, 3> kModes{{
    {state::Permissions::Ask, "Ask first", "asks every time"},
    {state::Permissions::Auto, "Auto", "asks before risky steps"},
    {state::Permissions::Allow, "Allow all", "never asks"},
}};

inline const Mode& of(state::Permissions permissions) {
    return kModes[static_cast<std::size_t>(permissions)];
}

}  // namespace permission
