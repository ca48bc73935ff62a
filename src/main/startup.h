#pragma once

#include <memory>

#include "platform/keychain/keychain.h"
#include "ui/app.h"
#include "ui/task.h"
#include "ui/window.h"

// The program's start-up, run once on the UI thread when the application has launched: identity,
// keys and their handlers, the zoom level, the menu bar, the theme and the main window, then the
// fonts and the hot key.
namespace startup {

// What the application is given before it runs: the built-in icons as its only source of named
// images, and quitting once its last window has closed.
void configure(ui::App& app);

// Everything before the main window: after it, every key is bound, every application-wide
// handler registered, and the zoom level and the theme are in place. The fonts come after the
// window (`start`).
void prepare(ui::App& app);

// 1100 × 760 centred, at least 580 × 480, titled "Velmora".
ui::WindowOptions main_window();

// Opens the main window with its root view, and keeps the theme following the window's
// appearance. The sign-ins come from `keychain` when one is given.
ui::WindowResult open_main_window(ui::App& app,
                                  std::shared_ptr<platform::Keychain> keychain = nullptr);

// Hands a response to a system notification to the pane the main window shows; dropped when the
// window is gone.
void notification_response(ui::App& app, ui::WindowId window,
                           const ui::NotificationResponse& response);

// Hands a Quick Ask press to the pane the main window shows; dropped when the window or the
// application is going.
void quick_ask(ui::App& app, ui::WindowId window);

// The whole start-up step.
void start(ui::App& app);

}  // namespace startup
