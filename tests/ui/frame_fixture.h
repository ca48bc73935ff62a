#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/element_state.h"
#include "ui/events.h"
#include "ui/frame.h"

namespace ui_test {

using namespace std::chrono_literals;
using FrameClock = std::chrono::steady_clock;

// Frames drawn one after another over the same element state, at times a test chooses. The
// handlers under test never touch the window or the app, so those stand on unused storage.
struct Frames {
    ui::ElementStateStore state;
    ui::Size viewport{400, 300};
    FrameClock::time_point t0 = FrameClock::time_point(100s);
    std::unique_ptr<ui::Frame> frame;
    std::vector<std::string> log;

    ui::Frame& draw(ui::AnyElement root, std::optional<ui::Point> mouse = std::nullopt,
                    FrameClock::duration at = {}) {
        frame.reset();
        frame = std::make_unique<ui::Frame>(std::move(root),
                                            ui::Frame::Options{viewport, 16, mouse, t0 + at},
                                            text_system(), state);
        return *frame;
    }

    ui::Window& window() { return *reinterpret_cast<ui::Window*>(storage_); }
    ui::App& app() { return *reinterpret_cast<ui::App*>(storage_ + 128); }

    template <class E>
    ui::Handler<E> note(std::string what) {
        return [this, what](const E&, ui::Window&, ui::App&) { log.push_back(what); };
    }

private:
    alignas(64) unsigned char storage_[256] = {};
};

inline ui::MouseDownEvent press(ui::Point p) { return {p, ui::MouseButton::Left, {}, 1}; }
inline ui::MouseUpEvent release(ui::Point p) { return {p, ui::MouseButton::Left, {}, 1}; }
inline ui::MouseMoveEvent move(ui::Point p) { return {p, std::nullopt, {}}; }

}  // namespace ui_test
