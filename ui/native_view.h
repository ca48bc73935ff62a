#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/color.h"
#include "ui/element.h"
#include "ui/geometry.h"

class QWidget;

namespace ui {

class Window;
class NativeHost;

// A widget of the toolkit underneath, shown inside a window's element tree. Every frame that
// paints its element moves it to the element's bounds, cut to the visible part of the scroll
// containers around it, rounded by a mask, and with what the frame draws after it (menus, the
// palette, hints) cut out of it, since it lies above everything the window draws itself; a frame
// that does not paint it, or paints over all of it, hides it. A click
// gives it the keyboard, Escape hands the keyboard back to the window's own content, and the
// bindings of the actions it was given still reach the application while it holds the keyboard.
class NativeView {
public:
    // Takes `widget` into the window. The caller keeps owning the widget and must delete it
    // before dropping the view, or leave that to the view (it deletes what is still there).
    // Fails (with the reason in `error`) for a window that is gone or a missing widget.
    static std::shared_ptr<NativeView> host(Window& window, QWidget* widget,
                                            std::vector<std::shared_ptr<const Action>> actions,
                                            std::string* error);
    ~NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

    std::uint64_t id() const { return id_; }
    void set_corner_radius(float radius);
    float corner_radius() const { return radius_; }
    void set_background(Hsla color);

    // What the last frame made of it, for tests: the part of the window the widget covers
    // (none while hidden) and where the whole widget stands.
    std::optional<Bounds> shown() const;
    Bounds placed() const { return placed_; }
    QWidget* widget() const;
    // The widget that holds the hosted one; its geometry is the visible part.
    QWidget* holder() const;

private:
    NativeView() = default;
    friend void place_native_views(Window& window);
    void place(Bounds bounds, std::optional<Bounds> clip, const std::vector<Bounds>& above);
    void hide();

    std::uint64_t id_ = 0;
    std::unique_ptr<NativeHost> host_;
    float radius_ = 0;
    Bounds placed_;
    bool visible_ = false;
};

// The element a native view stands at: it fills its parent's box.
AnyElement native_view(std::shared_ptr<NativeView> view);

// After a frame is built: places the window's native views its frame painted, hides the others.
void place_native_views(Window& window);

}  // namespace ui
