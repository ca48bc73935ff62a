#include "main/hotkey.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace hk = platform::hotkey;

hk::HotKey quick_ask_chord() { return {hk::Shift | hk::Control, U' '}; }

std::optional<QuickAskHotKey> quick_ask_hotkey() {
    hk::Manager::Opened opened = hk::Manager::open();
    if (!opened.manager) {
        std::fprintf(stderr, "velmora-desktop: no global shortcut: %s\n", opened.error.c_str());
        return std::nullopt;
    }
    const hk::HotKey key = quick_ask_chord();
    const std::string error = opened.manager->register_key(key);
    if (!error.empty()) {
        std::fprintf(stderr, "velmora-desktop: quick ask shortcut taken: %s\n", error.c_str());
        return std::nullopt;  // the manager goes with the result
    }
    return QuickAskHotKey{std::move(opened.manager), key};
}

ui::Task<void> poll_hotkey(QuickAskHotKey hotkey, ui::AsyncApp app,
                           std::function<void(ui::App&)> press) {
    using namespace std::chrono_literals;
    // Only one chord is grabbed, so every press is Quick Ask's whatever its id.
    for (;;) {
        co_await app.timer(80ms);
        while (auto event = hotkey.manager->try_receive()) {
            if (event->state == hk::State::Pressed && !app.quitting()) press(app);
        }
    }
}
