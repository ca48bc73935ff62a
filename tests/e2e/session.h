#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

inline constexpr const char* kDid = "did:plc:dev7x2kq4m5n6p7r8s9t0v1w";
inline constexpr const char* kHandle = "dev.velmora.test";
inline constexpr const char* kSecondDid = "did:plc:second0account000000000";
inline constexpr const char* kSecondHandle = "second.velmora.test";

// Places in the main window at its first size (1100×760, zoom 1), in window coordinates: the
// window holds its menu bar, the rail (76 px), the thread sidebar (256 px) and the page.
struct Layout {
    static Rect transcript(const Rect& window) { return {350, 80, window.w - 360, window.h - 190}; }
    static Rect sidebar(const Rect& window) { return {80, 60, 265, window.h - 160}; }
    static Rect composer(const Rect& window) { return {350, window.h - 180, window.w - 360, 170}; }
    // The page header's start: the agent and the thread's name.
    static Rect header_start(const Rect&) { return {360, 25, 300, 50}; }
    // The page header's far end, where "Offline · trying again" shows beside Split.
    static Rect header_end(const Rect& window) { return {660, 25, window.w - 670, 50}; }
    // Where the account menu opens, above the account button, and its rows' text starts.
    static Rect account_menu(const Rect& window) { return {100, window.h - 300, 230, 268}; }
    // The rail's Inbox button with its count.
    static Rect inbox_button(const Rect&) { return {10, 140, 60, 60}; }
    // The composer's text field, to click into.
    static std::pair<int, int> composer_field(const Rect& window) { return {700, window.h - 48}; }
    // The rail's account button, at its foot.
    static std::pair<int, int> account_button(const Rect& window) { return {38, window.h - 36}; }
};

// Opens the account menu and answers the middle heights of its rows, bottom first: "Sign out",
// "Docs", the web page, "Add an account", then the accounts (the one shown last).
std::vector<int> account_menu(Program& program);

// A seat and a dev service started for each test; the program is started by the test.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override;
    // After a failure, the service's last lines and the program's errors help the reader.
    void TearDown() override;
    // Options of the dev service beyond its port and key.
    virtual std::vector<std::string> service_options() const { return {"--time-scale", "0.1"}; }

    // Where the sign-in screen's filled button ("Sign in", "Add an account") is, if it shows.
    std::optional<std::pair<int, int>> sign_in_button(const Program& program) const;
    // Presses the sign-in screen's button, follows the link the program opens (with `query`
    // added, "&account=2" for the second account) and waits for the signed-in pane to read its
    // thread list.
    // Empty on success, else what went wrong.
    std::string sign_in(Program& program, const std::string& query = {});
    // Waits until the window's picture has not changed for a while (the frame settled).
    Picture settled(const Program& program, Rect region);

    Seat seat;
    Service service{seat.root()};
};

}  // namespace e2e
