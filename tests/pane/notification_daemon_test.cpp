// Approvals announced through a real notification daemon (python3-dbusmock's, on a private
// session bus) and answered from its buttons, against the stand-in service.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "support/notification_daemon.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

constexpr const char* kApproval =
    "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/3kzapproval1";

class NotificationDaemonTest : public PaneWindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(daemon.start("body actions"), "");
        cx.set_notifications(platform::desktop_notifications({
            .app_name = "Velmora",
            .respond =
                [this](std::string identifier, std::optional<std::string> action) {
                    cx.deliver_notification_response({std::move(identifier), std::move(action)});
                },
            .problem = [this](const std::string& problem) { problems.push_back(problem); },
        }));
        cx.on_notification_response([this](const ui::NotificationResponse& response, ui::App&) {
            with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
                p.notification_response(response, window(), c);
            });
        });
        start_service();
        signed_in_pane();
        open();
        // The root view starts the watch once signed in; its first tick lists what waits.
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.watch_approvals(c); });
        pump();
    }
    void TearDown() override { cx.set_notifications(nullptr); }

    // Lets the bus and the pane's tasks run until `done` holds, at most a few seconds.
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
        }
        return true;
    }
    void pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) pump();
    }
    std::size_t calls(const std::string& method) { return daemon.calls_of(method).size(); }

    // The approval the service had waiting is announced as if it had just come: the pane's
    // last refresh found none.
    void arrives() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) {
            p.inbox.notified = std::set<std::string>{};
            p.inbox.approvals.clear();
            p.refresh_approvals(c);
        });
        ASSERT_TRUE(until([&] { return calls("Notify") == 1; }));
        settle();  // the daemon's number for it comes back
    }

    testing_support::NotificationDaemon daemon;
    std::vector<std::string> problems;
};

TEST_F(NotificationDaemonTest, WaitingApprovalsAtTheFirstRefreshAreListedNotAnnounced) {
    settle();
    ASSERT_EQ(read().inbox.approvals.size(), 1u);
    EXPECT_EQ(calls("Notify"), 0u);
    arrives();
    const std::vector<std::string> expected = {
        R"(Notify "Velmora" 0 "" "Allow Atlas to delete build/cache?" "bash on devbox" )"
        R"(["allow", "Allow", "deny", "Deny", "always", "Always allow", "default", "Open"] {} -1)"};
    EXPECT_EQ(daemon.calls_of("Notify"), expected);
    EXPECT_TRUE(problems.empty());
}

TEST_F(NotificationDaemonTest, AllowInTheNotificationAnswersAndTheNotificationGoes) {
    arrives();
    daemon.emit_action(1, "allow");
    ASSERT_TRUE(until([&] { return requests("approval.answer") == 1; }));
    ASSERT_TRUE(until([&] { return read().inbox.approvals.empty(); }));
    // Answered, the approval is gone, and so is its notification.
    ASSERT_TRUE(until([&] { return calls("CloseNotification") == 1; }));
    EXPECT_EQ(daemon.calls_of("CloseNotification")[0], "CloseNotification 1");
}

TEST_F(NotificationDaemonTest, AClickOnTheNotificationOpensTheApprovalsThread) {
    arrives();
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Inbox; });
    window().set_active(false);
    daemon.emit_action(1, "default");
    ASSERT_TRUE(until([&] { return read().page == View::Threads; }));
    EXPECT_EQ(read().agent, "atlas");
    EXPECT_EQ(read().thread, "3kzatlas0002");
    EXPECT_TRUE(window().is_active());
    EXPECT_EQ(requests("approval.answer"), 0u);
}

TEST_F(NotificationDaemonTest, AfterParkingTheNotificationIsWithdrawnAndItsButtonsDoNothing) {
    arrives();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.suspend(c); });
    ASSERT_TRUE(until([&] { return calls("CloseNotification") == 1; }));
    // A press the server reports afterwards answers nothing.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.suspended = false; });
    daemon.emit_action(1, "deny");
    settle();
    EXPECT_EQ(requests("approval.answer"), 0u);
    EXPECT_EQ(read().inbox.approvals.size(), 1u);
    EXPECT_EQ(std::string(kApproval), read().inbox.approvals[0].uri);
}

}  // namespace
}  // namespace pane_test
