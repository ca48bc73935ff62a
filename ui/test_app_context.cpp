/*
 * Drives a windowed application from a test, turning scripted keys, text and mouse gestures into
 * window events. The input methods run the dispatcher until it parks after each event, so the
 * effects of one settle before the next is sent. A click by element id resolves to a point and
 * goes on as a click by point, which like a drag begins with a mouse move.
 */
#include "ui/test_app_context.h"

#include <cstdlib>

#include "platform/log.h"
#include "ui/element.h"
#include "ui/gui_application.h"

namespace ui {

TestAppContext::TestAppContext()
    : TestAppContext(std::make_shared<TestDispatcher>(), std::make_unique<TestServices>()) {}

TestAppContext::TestAppContext(std::shared_ptr<TestDispatcher> dispatcher,
                               std::unique_ptr<TestServices> services)
    : AppOwner(dispatcher, std::move(services), true), dispatcher_(std::move(dispatcher)) {
    // The parameter was moved into the base and hides the accessor's name, hence this->. The cast
    // holds because this constructor takes nothing but TestServices.
    services_ = static_cast<TestServices*>(&this->services());
    set_notifications(notifications_);
    ensure_gui_application();
    set_quit_when_last_window_closes(false);
}

TestAppContext::~TestAppContext() = default;

void TestAppContext::simulate_keystrokes(Window& window, std::string_view keystrokes) {
    // The whole string is parsed first, so a bad one aborts before a single key is sent.
    auto parsed = parse_keystrokes(keystrokes);
    if (!parsed) {
        platform::log_problem("a test's keystrokes do not parse:", keystrokes);
        std::abort();
    }
    for (const Keystroke& k : *parsed) {
        window.dispatch_keystroke(k);
        run_until_parked();
    }
}

void TestAppContext::simulate_input(Window& window, std::string_view text) {
    window.dispatch_text(text);
    run_until_parked();
}

void TestAppContext::click(Window& window, const ElementId& id) {
    // Pending work may still change the layout, so it runs before the bounds are read.
    run_until_parked();
    std::optional<Bounds> b = window.bounds_of(id);
    if (!b) {
        platform::log_problem("a test clicked an element that the window does not show", "");
        std::abort();
    }
    click(window, b->center());
}

void TestAppContext::click(Window& window, Point point) {
    move_mouse(window, point);
    window.mouse_down({point, MouseButton::Left, {}, 1});
    run_until_parked();
    window.mouse_up({point, MouseButton::Left, {}, 1});
    run_until_parked();
}

void TestAppContext::drag(Window& window, Point from, Point to) {
    move_mouse(window, from);
    window.mouse_down({from, MouseButton::Left, {}, 1});
    run_until_parked();
    // One move goes straight to the end with the button held; no points between are reported.
    window.mouse_move({to, MouseButton::Left, {}});
    run_until_parked();
    window.mouse_up({to, MouseButton::Left, {}, 1});
    run_until_parked();
}

void TestAppContext::move_mouse(Window& window, Point point) {
    window.mouse_move({point, std::nullopt, {}});
    run_until_parked();
}

}  // namespace ui
