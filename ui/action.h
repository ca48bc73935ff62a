#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/events.h"

namespace ui {

// A command the framework dispatches to the focused element and then to the application:
// a small value named "namespace::Type". Two actions are equal exactly when they have the same
// type.
class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<Action> boxed_clone() const = 0;

    std::type_index type() const { return typeid(*this); }
    bool operator==(const Action& other) const { return type() == other.type(); }
};

template <class Self>
class ActionBase : public Action {
public:
    std::string_view name() const override { return Self::kName; }
    std::unique_ptr<Action> boxed_clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
};

template <class A>
std::type_index action_type() {
    return typeid(A);
}

// Builds an action from its name; the JSON value is handed to the type, which may ignore it.
// Unknown names give nullptr.
using ActionBuilder = std::function<std::unique_ptr<Action>(const nlohmann::json&)>;

struct ActionType {
    std::string name;
    std::type_index type;
    ActionBuilder build;
};

// Every action type registers here when the program loads, before main runs.
class ActionRegistry {
public:
    static ActionRegistry& global();

    void add(ActionType type);
    std::unique_ptr<Action> build(std::string_view name, const nlohmann::json& value) const;
    const ActionType* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<ActionType> types_;
};

std::unique_ptr<Action> build_action(std::string_view name, const nlohmann::json& value);

template <class A>
bool register_action() {
    ActionRegistry::global().add(
        {std::string(A::kName), action_type<A>(),
         [](const nlohmann::json&) -> std::unique_ptr<Action> { return std::make_unique<A>(); }});
    return true;
}

// An element's or the application's handler of one action type.
using ActionListener = std::function<void(const Action&, Window&, App&)>;

template <class A>
ActionListener action_listener(std::function<void(const A&, Window&, App&)> fn) {
    return [fn = std::move(fn)](const Action& action, Window& window, App& app) {
        fn(static_cast<const A&>(action), window, app);
    };
}

}  // namespace ui

// Declares an action type `Type` in the current namespace, named "ns::Type", and registers it
// before main runs:  UI_ACTION(velmora, Quit)
#define UI_ACTION(ns, Type)                                       \
    struct Type final : ::ui::ActionBase<Type> {                  \
        static constexpr std::string_view kName = #ns "::" #Type; \
    };                                                            \
    inline const bool ui_action_registered_##Type = ::ui::register_action<Type>()
