#include "main/hotkey.h"

#include "main/startup.h"
#include "platform/keychain/keychain.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/x_keyboard.h"
#include "ui/test_app_context.h"

using namespace std::chrono_literals;

namespace {

bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Lets the display deliver what xdotool typed, then runs one poll period.
void tick(ui::TestAppContext& cx) {
    std::this_thread::sleep_for(300ms);
    cx.advance_clock(80ms);
    cx.run_until_parked();
}

// A hot-key service of the test's own, counting how often the poll looks at its queue.
class CountingManager final : public platform::hotkey::Manager {
public:
    std::string register_key(const platform::hotkey::HotKey&) override { return {}; }
    void unregister_key(const platform::hotkey::HotKey&) override {}
    std::optional<platform::hotkey::Event> try_receive() override {
        std::lock_guard lock(mutex_);
        ++looks;
        if (queue_.empty()) return std::nullopt;
        auto event = queue_.front();
        queue_.pop_front();
        return event;
    }
    void set_wake(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }
    // A press and its release, queued the way the service's thread does.
    void press() {
        std::lock_guard lock(mutex_);
        queue_.push_back({1, platform::hotkey::State::Pressed});
        queue_.push_back({1, platform::hotkey::State::Released});
        if (wake_) wake_();
    }

    std::atomic<int> looks{0};

private:
    std::mutex mutex_;
    std::deque<platform::hotkey::Event> queue_;
    std::function<void()> wake_;
};

}  // namespace

TEST(QuickAskHotKey, ThePollSleepsUntilTheServiceQueuesAnEvent) {
    ui::TestAppContext cx;
    auto manager = std::make_unique<CountingManager>();
    CountingManager* service = manager.get();
    int presses = 0;
    auto poll = cx.spawn([hotkey = QuickAskHotKey{std::move(manager), quick_ask_chord()},
                          &presses](ui::AsyncApp app) mutable {
        return poll_hotkey(std::move(hotkey), app, [&presses](ui::App&) { ++presses; });
    });
    cx.run_until_parked();
    cx.advance_clock(10s);
    EXPECT_EQ(service->looks, 0);

    // Two presses from the service's thread are handled one period later, in one draining.
    std::thread([service] {
        service->press();
        service->press();
    }).join();
    cx.run_until_parked();
    cx.advance_clock(79ms);
    EXPECT_EQ(presses, 0);
    cx.advance_clock(1ms);
    EXPECT_EQ(presses, 2);
    const int looks = service->looks;
    cx.advance_clock(10s);
    EXPECT_EQ(service->looks, looks);
    EXPECT_EQ(presses, 2);
}

TEST(QuickAskHotKey, ATakenChordIsReportedAndAFreeOneReachesThePoll) {
    if (!have_display()) GTEST_SKIP() << "no X display";

    // Another program holds the chord: one line, and no shortcut.
    auto other = platform::hotkey::Manager::open();
    ASSERT_TRUE(other.manager) << other.error;
    ASSERT_EQ(other.manager->register_key(quick_ask_chord()), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quick_ask_hotkey());
    const std::string taken = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken.rfind("velmora-desktop: quick ask shortcut taken: ", 0), 0u) << taken;
    EXPECT_GT(taken.size(), std::string("velmora-desktop: quick ask shortcut taken: \n").size());
    EXPECT_EQ(taken.find('\n'), taken.size() - 1) << taken;
    other.manager.reset();

    testing::internal::CaptureStderr();
    auto hotkey = quick_ask_hotkey();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(hotkey);

    // The shown pane of the main window gets each press; a pane without a signed-in agent
    // brings the window forward.
    testing_support::ScopedEnv env;
    env.set("VELMORA_URL", "http://127.0.0.1:9");
    ui::TestAppContext cx;
    cx.set_global(Theme::light());
    ui::WindowResult main =
        startup::open_main_window(cx, std::make_shared<platform::MemoryKeychain>());
    ASSERT_TRUE(main);
    cx.run_until_parked();
    const ui::WindowId id = main.window->id();
    main.window->set_active(false);
    int presses = 0;
    auto poll = cx.spawn([hotkey = std::move(*hotkey), &presses, id](ui::AsyncApp app) mutable {
        return poll_hotkey(std::move(hotkey), app, [&presses, id](ui::App& a) {
            ++presses;
            startup::quick_ask(a, id);
        });
    });

    // Two presses made between ticks are both handled at the next one; releases count nothing.
    ASSERT_TRUE(testing_support::type_on_display("ctrl+shift+space ctrl+shift+space"));
    std::this_thread::sleep_for(300ms);
    cx.run_until_parked();
    EXPECT_EQ(presses, 0);  // nothing between ticks
    tick(cx);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(main.window->is_active());

    // Other chords of the space bar are not the shortcut.
    ASSERT_TRUE(testing_support::type_on_display("ctrl+space shift+space space"));
    tick(cx);
    EXPECT_EQ(presses, 2);

    ASSERT_TRUE(testing_support::type_on_display("ctrl+shift+space"));
    for (int i = 0; i < 20 && presses < 3; ++i) tick(cx);
    EXPECT_EQ(presses, 3);
}

TEST(QuickAskHotKey, NoGlobalShortcutsIsOneLine) {
    testing_support::ScopedEnv env;
    env.set("WAYLAND_DISPLAY", "wayland-0");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quick_ask_hotkey());
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("velmora-desktop: no global shortcut: ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}
