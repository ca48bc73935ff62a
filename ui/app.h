#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "ui/action.h"
#include "ui/appearance.h"
#include "ui/entity.h"
#include "ui/executor.h"
#include "ui/focus.h"
#include "ui/keymap.h"
#include "ui/menu.h"
#include "ui/notifications.h"
#include "ui/services.h"
#include "ui/subscription.h"
#include "ui/task.h"

namespace ui {

class AsyncApp;
class Window;
class TextSystem;
struct WindowOptions;
struct WindowResult;
using WindowId = uint64_t;

// The application context: it owns every entity, window and global, the keymap, the action
// handlers, the quit hooks and the executors. Everything here runs on the UI thread.
class App {
public:
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Entities. `build(Context<T>&)` returns the new value; the context already names the
    // entity, so the value can subscribe, observe and keep a weak handle on itself.
    template <class T, class F>
    Entity<T> new_entity(F&& build);

    // Globals: one value per type, application-wide.
    template <class G>
    void set_global(G value);
    template <class G>
    const G& global() const;
    template <class G>
    const G* try_global() const;
    template <class G>
    bool has_global() const {
        return try_global<G>() != nullptr;
    }
    // Changes a global in place (`fn(G&, App&)`); observers hear of it after the update.
    template <class G, class F>
    void update_global(F&& fn);
    template <class G>
    Subscription observe_global(std::function<void(App&)> fn);

    // Runs `fn` after the current update (at once, as an update, when there is none).
    void defer(std::function<void(App&)> fn);

    // Time and tasks.
    ForegroundExecutor& foreground_executor();
    BackgroundExecutor& background_executor();
    Task<void> timer(Duration d);
    TimePoint now() const;
    // Starts a coroutine `fn(AsyncApp) -> Task<R>` on the UI thread.
    template <class F>
    auto spawn(F fn);
    // Runs `fn` on the background executor: `co_await cx.background([copy] { return work(); })`.
    template <class F>
    auto background(F fn) {
        return background_executor().spawn(std::move(fn));
    }

    // Keys and actions.
    void bind_keys(std::vector<KeyBinding> bindings);
    const Keymap& keymap() const;
    // An application-wide handler, reached after the focused elements let the action pass.
    template <class A>
    void on_action(std::function<void(const A&, App&)> fn) {
        add_app_action(action_type<A>(), [fn = std::move(fn)](const Action& a, App& app) {
            fn(static_cast<const A&>(a), app);
        });
    }
    // Runs the application-wide handler of `action`; false when there is none.
    bool dispatch_app_action(const Action& action);
    // While an action is dispatched: let it go on to the next handler out.
    void propagate();
    // While a mouse event is dispatched: stop it here.
    void stop_propagation();
    bool propagating() const;
    void set_propagating(bool on);
    void set_stop_hook(std::function<void()> hook);

    FocusHandle focus_handle() { return FocusHandle(); }

    // Windows and the application. `build(Window&, App&)` makes the root view, an Entity<V>
    // whose V has `AnyElement render(Window&, Context<V>&)`.
    template <class F>
    WindowResult open_window(const WindowOptions& options, F&& build);
    std::vector<Window*> windows();
    Window* window(WindowId id);
    static WindowId window_id_of(const Window& window);
    void refresh_windows();
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const;
    void set_identity(std::string app_id, std::string name);
    // The desktop's light or dark setting now (light for a headless App).
    Appearance system_appearance() const;
    const std::string& app_id() const;
    // Brings the application's windows to the front, taking focus from other applications.
    void activate();
    // Runs the quit hooks and stops the application; windows close.
    void quit();
    bool quitting() const;
    void on_quit(std::function<void(App&)> hook);

    // System notifications: the one application-wide handler of their responses (a later
    // registration replaces it), and the delivery of a response to it, as an update of its own.
    // A response with no handler, or once the application is quitting, is dropped.
    void on_notification_response(std::function<void(const NotificationResponse&, App&)> fn);
    void deliver_notification_response(NotificationResponse response);
    // Posts and withdraws through the notification service the program set; without one both
    // do nothing. A headless App keeps its notifications in memory (see TestAppContext).
    void set_notifications(std::shared_ptr<platform::Notifications> service);
    void post_notification(const platform::Notification& notification);
    void withdraw_notification(const std::string& identifier);

    // Desktop services.
    void write_to_clipboard(const std::string& text);
    std::optional<std::string> read_from_clipboard() const;
    bool open_url(const std::string& url);
    // Asks the person for files (several allowed, no folders); nullopt when they cancel.
    Task<std::optional<std::vector<std::string>>> prompt_for_paths(std::string prompt);

    // Type-erased plumbing the templates and windows use.
    EntityId next_entity_id();
    void track_slot(const std::shared_ptr<detail::EntitySlot>& slot);
    void notify(EntityId id);
    void emit(EntityId id, std::type_index type, std::shared_ptr<const void> event);
    Subscription observe_entity(EntityId id, std::function<bool(App&)> fn);
    Subscription subscribe_entity(EntityId id, std::type_index type,
                                  std::function<bool(App&, const void*)> fn);
    Window* create_window(const WindowOptions& options, std::string* error);
    void window_closed(WindowId id);
    // When the last window closes, quit (the default) or keep running.
    void set_quit_when_last_window_closes(bool on);
    Services& services();
    // Fonts and shaping, shared by every window.
    TextSystem& text_system();
    void set_platform_quit(std::function<void()> fn);
    void set_drawing_window(Window* w);
    void begin_update();
    void end_update();
    void note_entity_used(EntityId id) const;
    void report_nested_update(const char* type_name);
    detail::AppState& state() const { return *s_; }

protected:
    explicit App(detail::AppState* state) : s_(state) {}
    App(const App& other, int) : s_(other.s_) {}

    void* global_ptr(std::type_index type) const;
    void set_global_ptr(std::type_index type, std::shared_ptr<void> value);
    void global_changed(std::type_index type);
    Subscription observe_global_type(std::type_index type, std::function<void(App&)> fn);
    void add_app_action(std::type_index type, std::function<void(const Action&, App&)> fn);
    [[noreturn]] void missing_global(const char* type_name) const;

    detail::AppState* s_;

    template <class T>
    friend class Context;
    friend class AsyncApp;
};

// A copyable handle on the App for coroutines: it is valid for as long as the task runs (the App
// cancels every task before it goes). Never hand it to another thread.
class AsyncApp : public App {
public:
    AsyncApp(const App& app) : App(app, 0) {}
    AsyncApp(const AsyncApp& other) : App(other, 0) {}
    AsyncApp& operator=(const AsyncApp& other) {
        s_ = other.s_;
        return *this;
    }
};

// Creates the App's state; owned by Application (the real program) and TestAppContext.
class AppOwner : public App {
public:
    // `headless`: windows exist for drawing and input but are never shown (tests).
    AppOwner(std::shared_ptr<Dispatcher> dispatcher, std::unique_ptr<Services> services,
             bool headless);
    ~AppOwner();
};

}  // namespace ui

#include "ui/context.h"
