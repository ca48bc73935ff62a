#pragma once

#include "ui/app.h"

namespace ui {

class Window;

// Names a window without keeping it: it finds the window while it is open, and nothing once it
// has closed (by the person, by the program or by losing activation).
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(WindowId id) : id_(id) {}
    template <class W>
    explicit WindowHandle(const W& window) : id_(window.id()) {}

    WindowId id() const { return id_; }
    Window* get(App& app) const { return id_ ? app.window(id_) : nullptr; }
    bool is_open(App& app) const { return get(app) != nullptr; }
    bool operator==(const WindowHandle&) const = default;

private:
    WindowId id_ = 0;
};

}  // namespace ui
