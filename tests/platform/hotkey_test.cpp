/*
 * Checks global key grabs against a real X display by typing chords on it and reading the events
 * that come back. Each test opens one or two managers, registers a chord, calls press and then
 * collects events with receive. Without a display the tests that need one are skipped. Two
 * managers in one process stand in for two programs that compete for the same chord. The Wayland
 * test needs no display, since it expects opening to fail.
 */
#include "platform/hotkey/hotkey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/x_keyboard.h"

using platform::hotkey::Event;
using platform::hotkey::HotKey;
using platform::hotkey::Manager;
using platform::hotkey::State;
namespace hk = platform::hotkey;

namespace {

// Tests run side by side on one display: each grabs a chord of its own, and none the program's
// own Quick Ask chord (Control+Shift+Space), which the program's tests grab.

std::unique_ptr<Manager> open_or_skip() {
    // Returns null when there is no display, and the caller then skips. If a display is set but
    // opening fails, the expectation below records a failure before null is returned, so a broken
    // manager doesn't pass as a skipped test.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    Manager::Opened opened = Manager::open();
    EXPECT_TRUE(opened.manager) << opened.error;
    return std::move(opened.manager);
}

void press(const std::string& chords) {
    // A fatal assertion leaves only this helper. The calling test goes on and would then fail on
    // the events it doesn't get.
    ASSERT_TRUE(testing_support::type_on_display(chords)) << chords;
}

// Polls for up to five seconds until `count` events are in, then waits another 100 ms and takes
// whatever else has come. The result can therefore be longer than `count`, which makes the
// caller's comparison fail. A count of 0 skips the first loop and becomes a check that nothing
// arrives.
std::vector<Event> receive(Manager& manager, size_t count) {
    std::vector<Event> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (auto event = manager.try_receive())
            events.push_back(*event);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Nothing beyond what was expected turns up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (auto event = manager.try_receive()) events.push_back(*event);
    return events;
}

}  // namespace

TEST(HotKey, ReportsPressesAndReleasesInOrder) {
    auto manager = open_or_skip();
    if (!manager) GTEST_SKIP() << "no X display";
    const HotKey key{hk::Control | hk::Alt, U' '};
    ASSERT_EQ(manager->register_key(key), "");
    EXPECT_FALSE(manager->try_receive());

    press("ctrl+alt+space ctrl+alt+space");
    // Both events carry the id of the key, and two strokes must give four events with each release
    // before the next press.
    const Event pressed{key.id(), State::Pressed}, released{key.id(), State::Released};
    EXPECT_EQ(receive(*manager, 4), (std::vector<Event>{pressed, released, pressed, released}));

    // Other chords on the same key are not ours.
    press("ctrl+space alt+space space");
    EXPECT_EQ(receive(*manager, 0), std::vector<Event>{});
}

TEST(HotKey, ASecondGrabOfTheSameChordIsTaken) {
    auto first = open_or_skip();
    if (!first) GTEST_SKIP() << "no X display";
    const HotKey key{hk::Control | hk::Alt, U'k'};
    ASSERT_EQ(first->register_key(key), "");

    // Null is a failure from here on, not a reason to skip, because the first manager has shown
    // that the display works.
    auto second = open_or_skip();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->register_key(key), "another program holds this key combination");

    // The holder still gets the chord; the refused one got nothing grabbed.
    press("ctrl+alt+k");
    EXPECT_EQ(receive(*first, 2),
              (std::vector<Event>{{key.id(), State::Pressed}, {key.id(), State::Released}}));
    EXPECT_EQ(receive(*second, 0), std::vector<Event>{});

    // Once released, the chord is free again.
    first->unregister_key(key);
    EXPECT_EQ(second->register_key(key), "");
    press("ctrl+alt+k");
    EXPECT_EQ(receive(*second, 2).size(), 2u);
    EXPECT_EQ(receive(*first, 0), std::vector<Event>{});
}

TEST(HotKey, ManagerGoneFreesItsChords) {
    auto first = open_or_skip();
    if (!first) GTEST_SKIP() << "no X display";
    const HotKey key{hk::Super | hk::Shift, U'j'};
    ASSERT_EQ(first->register_key(key), "");
    // The chord is not unregistered first: destroying the manager alone has to give it back, or
    // the registration below is refused.
    first.reset();
    auto second = open_or_skip();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->register_key(key), "");
}

TEST(HotKey, WaylandHasNoGrabForThisProgram) {
    const char* before = std::getenv("WAYLAND_DISPLAY");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that `before` is used only to tell whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    Manager::Opened opened = Manager::open();
    // The environment is put back before the expectations, so that other tests in this process
    // don't see the made-up display.
    if (before)
        setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    else
        unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(opened.manager);
    EXPECT_NE(opened.error.find("Wayland"), std::string::npos) << opened.error;
}
