#pragma once

#include <typeindex>

#include "ui/action.h"
#include "ui/events.h"

namespace ui {

// An element's handler of one action type, in the capture or the bubble phase. Key dispatch
// runs capture handlers from the root down to the focused element, then bubble handlers back
// up: a bubble handler takes the action unless it calls App::propagate(); a capture handler
// lets it pass unless it calls App::stop_propagation().
struct ActionHandlerEntry {
    std::type_index type;
    ActionListener listener;
    DispatchPhase phase = DispatchPhase::Bubble;
};

template <class A>
ActionHandlerEntry action_handler(std::function<void(const A&, Window&, App&)> fn,
                                  DispatchPhase phase = DispatchPhase::Bubble) {
    return {action_type<A>(), action_listener<A>(std::move(fn)), phase};
}

}  // namespace ui
