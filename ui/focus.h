#pragma once

#include <memory>

#include "ui/events.h"

namespace ui {

// A handle on one place that can hold keyboard focus. Copies share the place; elements that
// track a handle (`track_focus`) make it focusable, and a click on them focuses it.
class FocusHandle {
public:
    FocusHandle();  // a new place, with a fresh id
    // A handle on a place known by its id (the framework's own use, e.g. focusing on click).
    static FocusHandle adopt(FocusId id);

    FocusId id() const { return *token_; }

    // Moves the window's focus here; the move happens after the current update.
    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // Focused here or on an element inside the element that tracks this handle.
    bool contains_focused(const Window& window) const;

    bool operator==(const FocusHandle& other) const { return id() == other.id(); }

private:
    std::shared_ptr<const FocusId> token_;
};

}  // namespace ui
