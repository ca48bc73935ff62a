#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/hotkey/hotkey.h"
#include "ui/app.h"
#include "ui/task.h"

// The system-wide Quick Ask shortcut, Shift+Command+Space (Command is Control here).
struct QuickAskHotKey {
    std::unique_ptr<platform::hotkey::Manager> manager;
    platform::hotkey::HotKey key;
};

// The chord the program grabs.
platform::hotkey::HotKey quick_ask_chord();

// Grabs the shortcut; nothing, after one line on standard error, when the system has no global
// shortcuts or another program holds this one.
std::optional<QuickAskHotKey> quick_ask_hotkey();

// 80 ms after the service queues a key event, hands each press queued by then to `press`, in the
// order they were made; releases are skipped. Sleeps while no events come. Runs, holding the grab,
// until the task is dropped or the application stops.
ui::Task<void> poll_hotkey(QuickAskHotKey hotkey, ui::AsyncApp app,
                           std::function<void(ui::App&)> press);
