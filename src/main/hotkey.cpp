#include "main/hotkey.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace hk = platform::hotkey;

namespace {

// Rung by the hot-key service's thread when it queues events, so that the poll sleeps while
// none come instead of waking every period for nothing.
class Doorbell {
public:
    explicit Doorbell(std::shared_ptr<ui::Dispatcher> dispatcher)
        : dispatcher_(std::move(dispatcher)) {}

    // Any thread.
    void ring() {
        std::lock_guard lock(mutex_);
        if (auto waiting = std::exchange(waiting_, {}); !waiting.expired()) {
            dispatcher_->post([waiting] {
                if (auto core = waiting.lock(); core && !core->done()) core->finish();
            });
        } else {
            rung_ = true;
        }
    }

    // Finishes on the UI thread once rung since the last time it finished.
    ui::Task<void> rung() {
        auto core = std::make_shared<ui::detail::ValueCore<void>>();
        std::lock_guard lock(mutex_);
        if (std::exchange(rung_, false)) {
            core->finish();
        } else {
            waiting_ = core;
        }
        return ui::Task<void>(std::move(core));
    }

    // Before a draining: what was rung so far is drained now.
    void answer() {
        std::lock_guard lock(mutex_);
        rung_ = false;
    }

private:
    std::shared_ptr<ui::Dispatcher> dispatcher_;
    std::mutex mutex_;
    std::weak_ptr<ui::detail::ValueCore<void>> waiting_;
    bool rung_ = false;
};

}  // namespace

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
    auto bell = std::make_shared<Doorbell>(app.foreground_executor().dispatcher());
    hotkey.manager->set_wake([bell] { bell->ring(); });
    // Only one chord is grabbed, so every press is Quick Ask's whatever its id.
    for (;;) {
        auto queued = bell->rung();
        co_await queued;
        co_await app.timer(80ms);
        bell->answer();
        while (auto event = hotkey.manager->try_receive()) {
            if (event->state == hk::State::Pressed && !app.quitting()) press(app);
        }
    }
}
