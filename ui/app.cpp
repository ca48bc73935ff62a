/*
 * Runs the application's shared state: entities, listeners, globals, actions and windows, all in
 * one AppState that App handles point to. Changes don't call listeners directly: notify, emit and
 * global_changed queue an effect through defer, and end_update drains the queue once the outermost
 * update is over. The effects then refresh windows and call listeners, and whatever those cause
 * joins the same queue. AppOwner creates the state and takes it down in a fixed order.
 */
#include "ui/app.h"

#include "ui/window_native.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "platform/log.h"
#include "ui/text_system.h"
#include "ui/window.h"

namespace ui {
namespace detail {

// The flag is shared with the Subscription given to the caller. Once it is cleared the listener is
// no longer called, though it stays in its list until the next prune.
struct Listener {
    std::shared_ptr<ListenerFlag> flag = std::make_shared<ListenerFlag>();
    std::function<bool(App&, const void*)> fn;  // false: the listener is done for good
};

struct AppState {
    std::shared_ptr<Dispatcher> dispatcher;
    std::unique_ptr<ForegroundExecutor> foreground;
    std::unique_ptr<BackgroundExecutor> background;
    std::unique_ptr<Services> services;
    std::unique_ptr<TextSystem> text_system;
    bool headless = false;

    EntityId next_entity = 1;
    // Weak, so the map keeps no entity alive; a slot removes its own entry when it is destroyed.
    std::unordered_map<EntityId, std::weak_ptr<EntitySlot>> entities;
    std::unordered_map<EntityId, std::vector<std::shared_ptr<Listener>>> observers;
    std::unordered_map<EntityId, std::vector<std::pair<std::type_index, std::shared_ptr<Listener>>>>
        subscribers;
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals;
    std::unordered_map<std::type_index, std::vector<std::shared_ptr<Listener>>> global_observers;

    std::deque<std::function<void(App&)>> effects;
    // Ids whose notify effect is queued but has not started, so that repeated notifies collapse
    // into one.
    std::unordered_set<EntityId> pending_notify;
    int update_depth = 0;
    bool flushing = false;

    Keymap keymap;
    std::unordered_map<std::type_index, std::function<void(const Action&, App&)>> app_actions;
    bool propagating = true;
    std::function<void()> stop_hook;  // the frame dispatching a mouse event

    WindowId next_window = 1;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> closed_windows;
    // Not owned; null while no window is being drawn.
    Window* drawing = nullptr;
    std::vector<Menu> menus;
    std::string app_id, app_name;
    bool quit_when_last_window_closes = true;
    bool quitting = false;
    std::vector<std::function<void(App&)>> quit_hooks;
    std::function<void()> on_quit_platform;
    std::function<void(const NotificationResponse&, App&)> notification_response;
    std::shared_ptr<platform::Notifications> notifications;
    // The App that owns this state; contexts and task handles are short-lived copies of it.
    App* owner = nullptr;
};

// A null app means AppOwner's destructor has already detached this slot, and the state it would
// clean up may be gone.
EntitySlot::~EntitySlot() {
    if (!app) return;
    app->entities.erase(id);
    app->observers.erase(id);
    app->subscribers.erase(id);
}

// Calls the live listeners of a list, dropping those that ended.
void call_listeners(std::vector<std::shared_ptr<Listener>>& list, App& app, const void* event) {
    // Listeners may add to or remove from the list, so the loop walks a copy, which also keeps
    // each one alive. The flag is read at a listener's turn, so one ended earlier in the round is
    // skipped; one added during it waits for the next.
    auto copy = list;
    for (const auto& l : copy) {
        if (l->flag->active && !l->fn(app, event)) l->flag->active = false;
    }
}

template <class List>
void prune(List& list, auto active) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& l) { return !active(l); }),
               list.end());
}

}  // namespace detail

using detail::AppState;

AppOwner::AppOwner(std::shared_ptr<Dispatcher> dispatcher, std::unique_ptr<Services> services,
                   bool headless)
    : App(new AppState()) {
    s_->owner = this;
    s_->dispatcher = dispatcher;
    s_->foreground = std::make_unique<ForegroundExecutor>(dispatcher);
    s_->background = std::make_unique<BackgroundExecutor>(dispatcher);
    s_->services = std::move(services);
    s_->headless = headless;
    s_->text_system = std::make_unique<TextSystem>();
}

AppOwner::~AppOwner() {
    // Set first, so that windows going down can neither start quit through window_closed nor be
    // followed by new ones from create_window.
    s_->quitting = true;
    // Windows first (they hold the root views), then tasks, links and globals, then whatever
    // entity is still held from outside: every value goes while the App can still serve it.
    auto windows = std::move(s_->windows);
    // The windows were moved to a local, so code that runs as they are destroyed sees an empty
    // s_->windows, not one half cleared.
    windows.clear();
    s_->closed_windows.clear();
    s_->foreground->cancel_all();
    s_->effects.clear();
    s_->observers.clear();
    s_->subscribers.clear();
    s_->global_observers.clear();
    s_->app_actions.clear();
    s_->quit_hooks.clear();
    auto globals = std::move(s_->globals);
    globals.clear();
    // Strong references are gathered before anything is released: releasing a value can destroy
    // other entities, whose slots erase themselves from s_->entities and would upset a loop over
    // it.
    std::vector<std::shared_ptr<detail::EntitySlot>> alive;
    for (auto& [id, weak] : s_->entities)
        if (auto slot = weak.lock()) alive.push_back(slot);
    for (auto& slot : alive) slot->release_value();
    // Cancelled a second time in case releasing the values started new tasks.
    s_->foreground->cancel_all();
    // Slots held from outside outlive the state, so their link to it is cut. This must come before
    // alive.clear(), which may run slot destructors.
    for (auto& [id, weak] : s_->entities)
        if (auto slot = weak.lock()) slot->app = nullptr;
    alive.clear();
    s_->entities.clear();
    s_->dispatcher->shut_down();
    s_->foreground.reset();
    s_->background.reset();
    s_->text_system.reset();
    delete s_;
}

// Ids start at 1 and count up, so a dead entity's id is not given out again.
EntityId App::next_entity_id() { return s_->next_entity++; }

void App::track_slot(const std::shared_ptr<detail::EntitySlot>& slot) {
    s_->entities[slot->id] = slot;
}

void App::begin_update() { ++s_->update_depth; }

void App::end_update() {
    // Nested updates leave the queue to the outermost one, so effects see the finished change.
    // Each begin_update needs its end_update, or the depth never returns to 0 and nothing queued
    // runs.
    if (--s_->update_depth > 0 || s_->flushing) return;
    // Effects run as updates of their own; what they cause joins the queue.
    s_->flushing = true;
    // While an effect runs the depth is 1. A defer inside it goes to 2 and back to 1, returns at
    // the check above, and leaves its function for this loop to pick up.
    while (!s_->effects.empty()) {
        auto effect = std::move(s_->effects.front());
        s_->effects.pop_front();
        ++s_->update_depth;
        effect(*this);
        --s_->update_depth;
    }
    s_->flushing = false;
}

// Inside an update fn waits for the outermost one to end. Outside any update, the begin and end
// here form one, so fn has run by the time defer returns.
void App::defer(std::function<void(App&)> fn) {
    begin_update();
    s_->effects.push_back(std::move(fn));
    end_update();
}

void App::notify(EntityId id) {
    if (!s_->pending_notify.insert(id).second) return;
    defer([id](App& app) {
        AppState& s = *app.s_;
        // Erased before the observers run, so a notify made by one of them queues another round
        // and isn't swallowed as a duplicate.
        s.pending_notify.erase(id);
        for (auto& w : s.windows)
            if (w->showed(id)) w->refresh();
        auto it = s.observers.find(id);
        if (it == s.observers.end()) return;
        detail::call_listeners(it->second, app, nullptr);
        // Looked up again because a listener may have dropped the entity, which erases its list,
        // or added entries that rehash the map; either makes the old iterator invalid.
        it = s.observers.find(id);
        if (it != s.observers.end())
            detail::prune(it->second, [](const auto& l) { return l->flag->active; });
    });
}

// Unlike notify, two emits are delivered twice. The shared pointer in the lambda keeps the event
// alive until the subscribers have seen it, and the type must match exactly.
void App::emit(EntityId id, std::type_index type, std::shared_ptr<const void> event) {
    defer([id, type, event = std::move(event)](App& app) {
        AppState& s = *app.s_;
        auto it = s.subscribers.find(id);
        if (it == s.subscribers.end()) return;
        // Copied, and looked up again below, for the same reasons as in call_listeners and notify.
        auto copy = it->second;
        for (const auto& [t, l] : copy) {
            if (t == type && l->flag->active && !l->fn(app, event.get())) l->flag->active = false;
        }
        it = s.subscribers.find(id);
        if (it != s.subscribers.end())
            detail::prune(it->second, [](const auto& p) { return p.second->flag->active; });
    });
}

Subscription App::observe_entity(EntityId id, std::function<bool(App&)> fn) {
    auto l = std::make_shared<detail::Listener>();
    l->fn = [fn = std::move(fn)](App& app, const void*) { return fn(app); };
    s_->observers[id].push_back(l);
    return Subscription(l->flag);
}

Subscription App::subscribe_entity(EntityId id, std::type_index type,
                                   std::function<bool(App&, const void*)> fn) {
    auto l = std::make_shared<detail::Listener>();
    l->fn = std::move(fn);
    s_->subscribers[id].emplace_back(type, l);
    return Subscription(l->flag);
}

void App::note_entity_used(EntityId id) const {
    if (s_->drawing) s_->drawing->note_entity_used(id);
}

void App::report_nested_update(const char* type_name) {
    platform::log_problem("an entity was updated while its own update was running:", type_name);
}

// Null when the type was never set. The pointer does not keep the value alive: setting the type
// again drops the map's hold on it.
void* App::global_ptr(std::type_index type) const {
    auto it = s_->globals.find(type);
    return it == s_->globals.end() ? nullptr : it->second.get();
}

// Stores the value without telling observers; that takes a separate global_changed.
void App::set_global_ptr(std::type_index type, std::shared_ptr<void> value) {
    s_->globals[type] = std::move(value);
}

void App::global_changed(std::type_index type) {
    defer([type](App& app) {
        auto it = app.s_->global_observers.find(type);
        if (it == app.s_->global_observers.end()) return;
        detail::call_listeners(it->second, app, nullptr);
        it = app.s_->global_observers.find(type);
        if (it != app.s_->global_observers.end())
            detail::prune(it->second, [](const auto& l) { return l->flag->active; });
    });
}

Subscription App::observe_global_type(std::type_index type, std::function<void(App&)> fn) {
    auto l = std::make_shared<detail::Listener>();
    l->fn = [fn = std::move(fn)](App& app, const void*) {
        fn(app);
        // Global observers have no way to end themselves by their result, so they last until their
        // flag is cleared.
        return true;
    };
    s_->global_observers[type].push_back(l);
    return Subscription(l->flag);
}

void App::missing_global(const char* type_name) const {
    platform::log_problem("a global was read before it was set:", type_name);
    std::abort();
}

ForegroundExecutor& App::foreground_executor() { return *s_->foreground; }
BackgroundExecutor& App::background_executor() { return *s_->background; }
Task<void> App::timer(Duration d) { return s_->foreground->timer(d); }
TimePoint App::now() const { return s_->dispatcher->now(); }

void App::bind_keys(std::vector<KeyBinding> bindings) { s_->keymap.add(std::move(bindings)); }
const Keymap& App::keymap() const { return s_->keymap; }

// One handler for each action type: a later one replaces the earlier.
void App::add_app_action(std::type_index type, std::function<void(const Action&, App&)> fn) {
    s_->app_actions[type] = std::move(fn);
}

bool App::dispatch_app_action(const Action& action) {
    auto it = s_->app_actions.find(action.type());
    if (it == s_->app_actions.end()) return false;
    // Copied, since the handler may register a new one for its own type and so overwrite the
    // stored function while it runs.
    auto fn = it->second;
    begin_update();
    fn(action, *this);
    end_update();
    return true;
}

void App::propagate() { s_->propagating = true; }
// Clears the flag and also calls the hook, if one is set; set_propagating(false) clears the flag
// alone.
void App::stop_propagation() {
    s_->propagating = false;
    if (s_->stop_hook) s_->stop_hook();
}
void App::set_stop_hook(std::function<void()> hook) { s_->stop_hook = std::move(hook); }
bool App::propagating() const { return s_->propagating; }
void App::set_propagating(bool on) { s_->propagating = on; }

// A snapshot of plain pointers, so a caller can go on looping while windows leave s_->windows.
std::vector<Window*> App::windows() {
    std::vector<Window*> out;
    for (auto& w : s_->windows) out.push_back(w.get());
    return out;
}

Window* App::window(WindowId id) {
    for (auto& w : s_->windows)
        if (w->id() == id) return w.get();
    return nullptr;
}

WindowId App::window_id_of(const Window& window) { return window.id(); }

void App::refresh_windows() {
    for (auto& w : s_->windows) w->refresh();
}

Window* App::create_window(const WindowOptions& options, std::string* error) {
    if (s_->quitting) {
        if (error) *error = "app is quitting";
        return nullptr;
    }
    // The window gets the long-lived owner, not *this, which may be a short-lived copy.
    s_->windows.push_back(
        std::make_unique<Window>(*s_->owner, s_->next_window++, options, s_->headless));
    return s_->windows.back().get();
}

void App::window_closed(WindowId id) {
    auto it = std::find_if(s_->windows.begin(), s_->windows.end(),
                           [&](const auto& w) { return w->id() == id; });
    // Unknown ids, and windows already closed, are ignored.
    if (it == s_->windows.end()) return;
    // The window may be the one whose event is being handled (its close button): it goes once
    // that event is over.
    s_->closed_windows.push_back(std::move(*it));
    s_->windows.erase(it);
    // Captures the state pointer, not this, because the App handle may be gone when the task runs.
    s_->foreground->post([s = s_] { s->closed_windows.clear(); });
    if (s_->windows.empty() && s_->quit_when_last_window_closes && !s_->quitting) quit();
}

Appearance App::system_appearance() const {
    return s_->headless ? Appearance::Light : ui::system_appearance();
}

void App::set_quit_when_last_window_closes(bool on) { s_->quit_when_last_window_closes = on; }

void App::set_menus(std::vector<Menu> menus) {
    s_->menus = std::move(menus);
    for (auto& w : s_->windows) w->refresh_menus();
}

const std::vector<Menu>& App::menus() const { return s_->menus; }

void App::set_identity(std::string app_id, std::string name) {
    s_->app_id = std::move(app_id);
    s_->app_name = std::move(name);
}

const std::string& App::app_id() const { return s_->app_id; }

void App::on_quit(std::function<void(App&)> hook) { s_->quit_hooks.push_back(std::move(hook)); }

bool App::quitting() const { return s_->quitting; }

void App::activate() {
    for (auto& w : s_->windows) w->activate();
}

void App::quit() {
    if (s_->quitting) return;
    // Set before the hooks, so a quit called from one of them returns at once.
    s_->quitting = true;
    // Copied because a hook may add another; one added now does not run in this round.
    auto hooks = s_->quit_hooks;
    for (auto& hook : hooks) hook(*this);
    // Goes through the snapshot, as window_closed erases from s_->windows. The pointers stay valid
    // because a closed window is kept until a posted task clears it.
    for (Window* w : windows()) w->close();
    if (s_->on_quit_platform) s_->on_quit_platform();
}

void App::on_notification_response(std::function<void(const NotificationResponse&, App&)> fn) {
    s_->notification_response = std::move(fn);
}

void App::deliver_notification_response(NotificationResponse response) {
    // Dropped when quitting or when nobody listens. Both are tested again inside the effect, as
    // either may change while it waits in the queue.
    if (s_->quitting || !s_->notification_response) return;
    defer([response = std::move(response)](App& app) {
        // Copied: the handler may register another while it runs.
        auto handler = app.s_->notification_response;
        if (handler && !app.s_->quitting) handler(response, app);
    });
}

void App::set_notifications(std::shared_ptr<platform::Notifications> service) {
    s_->notifications = std::move(service);
}

void App::post_notification(const platform::Notification& notification) {
    // Without a service set, notifications are silently skipped.
    if (s_->notifications) s_->notifications->post(notification);
}

void App::withdraw_notification(const std::string& identifier) {
    if (s_->notifications) s_->notifications->withdraw(identifier);
}

void App::set_platform_quit(std::function<void()> fn) { s_->on_quit_platform = std::move(fn); }

void App::set_drawing_window(Window* w) { s_->drawing = w; }

Services& App::services() { return *s_->services; }
TextSystem& App::text_system() { return *s_->text_system; }

void App::write_to_clipboard(const std::string& text) { s_->services->write_clipboard(text); }
std::optional<std::string> App::read_from_clipboard() const {
    return s_->services->read_clipboard();
}
bool App::open_url(const std::string& url) { return s_->services->open_url(url); }

Task<std::optional<std::vector<std::string>>> App::prompt_for_paths(std::string prompt) {
    using Paths = std::optional<std::vector<std::string>>;
    auto core = std::make_shared<detail::ValueCore<Paths>>();
    // The returned Task holds the core and the posted function holds it weakly, so dropping the
    // Task before the dialog opens means it never does.
    std::weak_ptr<detail::ValueCore<Paths>> weak = core;
    // The dialog runs its own loop: start it from the event loop, not from inside an update.
    s_->foreground->post([weak, prompt = std::move(prompt), s = s_] {
        if (weak.expired()) return;
        Paths paths = s->services->pick_files(prompt);
        // Locked again after the dialog, because the Task may have been dropped while it was open;
        // the chosen paths are then discarded.
        if (auto core = weak.lock()) {
            core->set(std::move(paths));
            core->finish();
        }
    });
    return Task<Paths>(std::move(core));
}

}  // namespace ui
