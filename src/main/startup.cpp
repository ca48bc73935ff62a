/*
 * Brings the application up in a fixed order, with start as the main path: prepare sets the global
 * state, then the notification service is installed, the window opened, the fonts loaded and the
 * hot key polled. Callbacks that outlive start-up hold the window's id, not a reference, and look
 * it up when they fire. Notification responses and Quick Ask presses both go through on_shown_pane
 * to reach the current pane.
 */
#include "main/startup.h"

#include "desktop/desktop.h"
#include "input/text_input.h"
#include "main/actions.h"
#include "main/assets.h"
#include "main/hotkey.h"
#include "main/keys.h"
#include "main/menus.h"
#include "main/velmora.h"
#include "markdown/parsed.h"
#include "markdown/wide.h"
#include "platform/log.h"
#include "preferences/preferences.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/assets.h"
#include "zoom/zoom.h"

namespace startup {

void configure(ui::App& app) {
    ui::set_asset_source(&Assets::load);
    app.set_quit_when_last_window_closes(true);
}

void prepare(ui::App& app) {
    app.set_identity("ai.velmora.desktop", "Velmora");
    input::bind_keys(app);
    app.set_global(markdown::Selection{});
    markdown::bind_keys(app);
    bind_app_keys(app);
    app.on_action<velmora::Quit>([](const velmora::Quit&, ui::App& a) { a.quit(); });
    // Set before a window exists, because drawing reads zoom::LEVEL directly.
    zoom::LEVEL = zoom::from_setting(preferences::get("zoom"));
    bind_zoom_keys(app);
    handle_zoom_actions(app);
    app.set_menus(menus());
    // The screens read the theme as a global, so one must be set before the first draw. The
    // window's own appearance replaces it later if that changes.
    app.set_global(theme::pick(app.system_appearance()));
}

ui::WindowOptions main_window() {
    ui::WindowOptions options;
    options.size = {1100, 760};
    options.centered = true;
    options.min_size = ui::Size{580, 480};
    options.title = "Velmora";
    options.app_id = "ai.velmora.desktop";
    return options;
}

ui::WindowResult open_main_window(ui::App& app, std::shared_ptr<platform::Keychain> keychain) {
    return app.open_window(main_window(), [&](ui::Window& window, ui::App& a) {
        auto root = a.new_entity<Desktop>(
            [&](ui::Context<Desktop>& cx) { return Desktop::create(window, cx, keychain); });
        // Registered while the window is being built. The handler keeps only the id, so a response
        // that arrives after the window has closed finds nothing and is dropped.
        a.on_notification_response(
            [id = window.id()](const ui::NotificationResponse& response, ui::App& app) {
                notification_response(app, id, response);
            });
        // The theme is replaced first and the window refreshed second, so that the redraw picks up
        // the new colours. Detaching keeps the observer alive after this function returns.
        window
            .observe_appearance([](ui::Window& w, ui::App& app) {
                app.set_global(theme::pick(w.appearance()));
                w.refresh();
            })
            .detach();
        return root;
    });
}

namespace {

// Runs `fn` on the pane the main window shows, when there is one.
template <class Fn>
void on_shown_pane(ui::App& app, ui::WindowId id, Fn fn) {
    // The window, its root and its current pane may each be missing; fn is then not called and the
    // event is lost, not queued. The pane handle is copied out of the root before the pane is
    // updated.
    ui::Window* window = app.window(id);
    if (!window) return;
    auto root = window->root<Desktop>();
    if (!root) return;
    const std::optional<ui::Entity<Velmora>> shown = root->read(app).current;
    if (!shown) return;
    shown->update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) { fn(pane, *window, cx); });
}

}  // namespace

void notification_response(ui::App& app, ui::WindowId id,
                           const ui::NotificationResponse& response) {
    on_shown_pane(app, id, [&](Velmora& pane, ui::Window& window, ui::Context<Velmora>& cx) {
        pane.notification_response(response, window, cx);
    });
}

void quick_ask(ui::App& app, ui::WindowId id) {
    if (app.quitting()) return;
    on_shown_pane(app, id,
                  [](Velmora& pane, ui::Window&, ui::Context<Velmora>& cx) { pane.quick_ask(cx); });
}

void start(ui::App& app) {
    prepare(app);
    // The system's notification service; it connects when the first approval is announced.
    app.set_notifications(platform::desktop_notifications({
        .app_name = "Velmora",
        .respond =
            [&app](std::string identifier, std::optional<std::string> action) {
                // Passes the answer to the application, whose handler registered in
                // open_main_window finds the pane.
                app.deliver_notification_response({std::move(identifier), std::move(action)});
            },
        .problem =
            [](const std::string& problem) {
                platform::log_problem("velmora-desktop: notifications: ", problem);
            },
    }));
    ui::WindowResult opened = open_main_window(app);
    if (!opened) return;  // no window (the application is quitting): no activation, no hot key
    // After the window has mapped and before its first frame: registering the fonts reads the
    // system's font configuration, which mapping the window needn't wait for.
    theme::load_fonts(app);
    const ui::WindowId id = opened.window->id();
    // Runs after start has returned, so the window is checked again before activation. Without a
    // hot key the task simply ends and the application carries on.
    app.spawn([id](ui::AsyncApp a) -> ui::Task<void> {
           if (!a.window(id)) co_return;
           a.activate();
           std::optional<QuickAskHotKey> hotkey = quick_ask_hotkey();
           if (!hotkey) co_return;
           auto poll =
               poll_hotkey(std::move(*hotkey), a, [id](ui::App& app) { quick_ask(app, id); });
           co_await poll;
       })
        .detach();
}

}  // namespace startup
