#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/app.h"
#include "ui/dispatcher.h"
#include "ui/services.h"
#include "ui/window.h"

namespace ui {

// An App for tests: headless windows (nothing is shown), the deterministic dispatcher, and
// in-memory desktop services. Input is simulated on windows and the last frame inspected.
class TestAppContext : public AppOwner {
public:
    TestAppContext();
    ~TestAppContext();

    TestDispatcher& dispatcher() { return *dispatcher_; }
    TestServices& test_services() { return *services_; }
    // What the application posted and withdrew as system notifications (unless a test set a
    // service of its own).
    platform::MemoryNotifications& notifications() { return *notifications_; }

    void run_until_parked() { dispatcher_->run_until_parked(); }
    void advance_clock(Duration d) { dispatcher_->advance_clock(d); }

    // Opens a window of `size` whose root view `build(Window&, App&)` makes, and draws it.
    template <class F>
    Window& open_window(Size size, F&& build) {
        WindowOptions options;
        options.size = size;
        WindowResult r = App::open_window(options, std::forward<F>(build));
        run_until_parked();
        return *r.window;
    }

    // "cmd-k escape": each keystroke in turn, as the keyboard would send it.
    void simulate_keystrokes(Window& window, std::string_view keystrokes);
    // Text typed into the focused element.
    void simulate_input(Window& window, std::string_view text);
    // A press and release at the centre of the element with this id, or at a point.
    void click(Window& window, const ElementId& id);
    void click(Window& window, Point point);
    // Press at `from`, move to `to`, release there.
    void drag(Window& window, Point from, Point to);
    void move_mouse(Window& window, Point point);

    std::optional<FocusId> focused(Window& window) const { return window.focused(); }
    bool save_png(Window& window, const std::string& path) { return window.save_png(path); }

private:
    TestAppContext(std::shared_ptr<TestDispatcher> dispatcher, std::unique_ptr<TestServices> s);
    std::shared_ptr<TestDispatcher> dispatcher_;
    TestServices* services_;
    std::shared_ptr<platform::MemoryNotifications> notifications_ =
        std::make_shared<platform::MemoryNotifications>();
};

}  // namespace ui
