#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/action.h"

namespace ui {

// The standard editing command a menu item stands for, where the system has one.
enum class SystemRole : uint8_t { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

// One entry of a menu: an item bound to an action, or a separator line. The menu bar shows,
// beside each item, the keystroke bound to its action.
struct MenuItem {
    std::string title;
    std::shared_ptr<const Action> action;  // none: a separator
    SystemRole role = SystemRole::None;

    template <class A>
    static MenuItem item(std::string title, const A& action, SystemRole role = SystemRole::None) {
        return {std::move(title), std::make_shared<const A>(action), role};
    }
    static MenuItem separator() { return {}; }
    bool is_separator() const { return action == nullptr; }
};

struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

}  // namespace ui
