/*
 * Keeps the list of action types and builds actions from their names. Registrations made while the
 * program loads go through global() into add; build_action later looks the name up in the same
 * list.
 */
#include "ui/action.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace ui {

ActionRegistry& ActionRegistry::global() {
    // Made on first use, so registrations from any source file find it ready, whatever order they
    // run in.
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::add(ActionType type) {
    if (const ActionType* known = find(type.name)) {
        // The first registration of a name stays; a repeat of the same type is dropped silently.
        if (known->type != type.type) {
            platform::log_problem("two action types share one name:", type.name);
        }
        return;
    }
    types_.push_back(std::move(type));
}

const ActionType* ActionRegistry::find(std::string_view name) const {
    // The result points into types_, so a later add may invalidate it.
    auto it = std::find_if(types_.begin(), types_.end(),
                           [&](const ActionType& t) { return t.name == name; });
    return it == types_.end() ? nullptr : &*it;
}

std::unique_ptr<Action> ActionRegistry::build(std::string_view name,
                                              const nlohmann::json& value) const {
    const ActionType* type = find(name);
    return type ? type->build(value) : nullptr;
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> out;
    for (const ActionType& t : types_) out.push_back(t.name);
    return out;
}

std::unique_ptr<Action> build_action(std::string_view name, const nlohmann::json& value) {
    return ActionRegistry::global().build(name, value);
}

}  // namespace ui
