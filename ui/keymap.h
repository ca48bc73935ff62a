#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/action.h"
#include "ui/keystroke.h"

namespace ui {

// A keystroke bound to an action, optionally only where an element on the focus path has the
// key context.
struct KeyBinding {
    template <class A>
    KeyBinding(std::string_view keystroke, const A& action,
               std::optional<std::string> key_context = std::nullopt)
        : keystroke(Keystroke::parse_fixed(keystroke)),
          action(std::make_shared<const A>(action)),
          key_context(std::move(key_context)) {}

    Keystroke keystroke;
    std::shared_ptr<const Action> action;
    std::optional<std::string> key_context;
};

class Keymap {
public:
    void add(std::vector<KeyBinding> bindings);

    // The bindings of `typed` that apply with these key contexts on the focus path (root first),
    // best first: the context closest to the focused element wins, bindings without a context
    // come last, and among equals the one bound later wins.
    std::vector<const KeyBinding*> match(const Keystroke& typed,
                                         const std::vector<std::string>& contexts) const;

    // The keystroke shown beside a menu item: the first one bound to the action's type.
    std::optional<Keystroke> keystroke_for(const Action& action) const;

    const std::vector<KeyBinding>& bindings() const { return bindings_; }

private:
    std::vector<KeyBinding> bindings_;
};

}  // namespace ui
