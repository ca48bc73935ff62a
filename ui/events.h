#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"

namespace ui {

class App;
class Window;

// Identifies a focus handle; elements that track focus carry it.
using FocusId = uint64_t;

struct Modifiers {
    bool control = false, alt = false, shift = false,
         platform = false;  // platform: cmd (Control on Linux)
    bool operator==(const Modifiers&) const = default;
};

enum class MouseButton : uint8_t { Left, Right, Middle };

// Capture runs from the root down to the target, bubble from the target back up.
enum class DispatchPhase : uint8_t { Capture, Bubble };

struct MouseDownEvent {
    Point position;
    MouseButton button = MouseButton::Left;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseUpEvent {
    Point position;
    MouseButton button = MouseButton::Left;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};

struct ScrollWheelEvent {
    Point position;
    Point delta;           // pixels when precise, else lines
    bool precise = false;  // trackpad pixels vs wheel lines
    Modifiers modifiers;
};

// A mouse-down and mouse-up on the same element.
struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
};

// Files dropped from outside the program onto an element.
struct FileDropEvent {
    Point position;
    std::vector<std::string> paths;
};

// Every element event handler has this shape: the event, the window it happened in, and the app.
// Views get theirs through Context<T>::listener, which reaches the view through a weak handle.
template <class Event>
using Handler = std::function<void(const Event&, Window&, App&)>;

}  // namespace ui
