#pragma once

#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "ui/action.h"
#include "ui/events.h"

namespace ui {

// An element's handler of one action type, in the capture or the bubble phase.
struct ActionHandlerEntry {
    std::type_index type;
    ActionListener listener;
    DispatchPhase phase = DispatchPhase::Bubble;
};

// One element on the path from the window's root to the focused element, as the last frame
// laid it out: what key dispatch needs of it.
struct DispatchNode {
    std::optional<std::string> key_context;
    std::vector<ActionHandlerEntry> action_handlers;
    std::optional<FocusId> focus;  // the handle this element tracks
};

using DispatchPath = std::vector<DispatchNode>;  // root first

}  // namespace ui
