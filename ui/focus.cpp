/*
 * Draws each new handle's id from one process-wide counter and passes that id to the window, which
 * holds the focus itself.
 */
#include "ui/focus.h"

#include <atomic>

#include "ui/window.h"

namespace ui {

FocusHandle::FocusHandle() {
    static std::atomic<FocusId> next{1};
    token_ = std::make_shared<const FocusId>(next.fetch_add(1));
}

FocusHandle FocusHandle::adopt(FocusId id) {
    // The default constructor has already taken a fresh id, so adopting one skips a number.
    FocusHandle h;
    h.token_ = std::make_shared<const FocusId>(id);
    return h;
}

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(const Window& window) const { return window.focused() == id(); }
bool FocusHandle::contains_focused(const Window& window) const {
    return window.focus_contains(id());
}

}  // namespace ui
