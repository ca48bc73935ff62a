// System notifications against a real notification daemon (python3-dbusmock's) on a private
// session bus, started here and stopped at the end, so no desktop ever shows them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/notifications/notifications.h"
#include "support/notification_daemon.h"

namespace {

using platform::Notification;

// One answer as the callback delivered it. An empty `action` stands for a click on the
// notification itself; the defaulted comparison lets whole vectors be checked at once.
struct Response {
    std::string identifier;
    std::optional<std::string> action;
    bool operator==(const Response&) const = default;
};

// Each test gets its own daemon and empty result lists. A test starts the daemon or the bare bus
// first and only then calls `service()`, whose callbacks append to those lists.
class NotificationsTest : public ::testing::Test {
protected:
    // Qt allows one application object per process, so an existing one is reused. Otherwise a
    // static one is made, which outlives this suite along with the arguments it refers to.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_platform";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    // The callbacks capture `this`, so the returned object must not outlive the fixture. The tests
    // keep it in a local variable, which is destroyed first.
    std::unique_ptr<platform::Notifications> service() {
        return platform::desktop_notifications({
            .app_name = "Velmora",
            .respond =
                [this](std::string identifier, std::optional<std::string> action) {
                    responses.push_back({std::move(identifier), std::move(action)});
                },
            .problem = [this](const std::string& problem) { problems.push_back(problem); },
        });
    }

    // Lets the bus traffic happen until `done` holds, at most a few seconds.
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // `done` is checked before the deadline, so a condition that already holds returns at once
        // without handling events.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // `processEvents` returns early when nothing is pending; the pause keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Lets the bus traffic of a short while happen, for things that must not happen.
    void settle() {
        // Always takes the full 300 ms, as there is no condition whose arrival could end the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::size_t calls(const std::string& method) { return daemon.calls_of(method).size(); }

    testing_support::NotificationDaemon daemon;
    std::vector<Response> responses;
    std::vector<std::string> problems;
};

// Title, body and the first two buttons are the same for every call, so tests tell notifications
// apart by identifier or by the number the daemon gives them.
Notification approval(const std::string& identifier, bool always) {
    Notification n{identifier, "Delete build/?", "bash", {{"allow", "Allow"}, {"deny", "Deny"}}};
    if (always) n.actions.push_back({"always", "Always allow"});
    return n;
}

TEST_F(NotificationsTest, PostsAskTheServiceFirstAndOfferTheButtonsAndTheClick) {
    // The string lists the capabilities the daemon announces, which decide what a post may
    // contain.
    ASSERT_EQ(daemon.start("body actions"), "");
    auto notifications = service();
    notifications->post(approval("p:a", true));
    notifications->post(approval("p:b", false));
    ASSERT_TRUE(until([&] { return calls("Notify") == 2; }));
    // Two posts but a single GetCapabilities, so the answer is kept between them. The "default"
    // pair isn't in `approval`; it is added after the notification's own actions and makes the
    // click on the notification itself reportable.
    const std::vector<std::string> expected = {
        "GetCapabilities",
        R"(Notify "Velmora" 0 "" "Delete build/?" "bash" ["allow", "Allow", "deny", "Deny", )"
        R"("always", "Always allow", "default", "Open"] {} -1)",
        R"(Notify "Velmora" 0 "" "Delete build/?" "bash" ["allow", "Allow", "deny", "Deny", )"
        R"("default", "Open"] {} -1)",
    };
    EXPECT_EQ(daemon.calls(), expected);
    EXPECT_TRUE(problems.empty());
}

TEST_F(NotificationsTest, WithdrawingClosesExactlyThatNotification) {
    ASSERT_EQ(daemon.start("body actions"), "");
    auto notifications = service();
    notifications->post(approval("p:a", false));  // the daemon numbers it 1
    notifications->post(approval("p:b", false));  // 2
    ASSERT_TRUE(until([&] { return calls("Notify") == 2; }));
    // The daemon has logged the calls, but its replies may still be under way. Without this wait
    // the withdrawal below could take the path meant for "p:c".
    settle();  // the numbers reach us
    notifications->withdraw("p:b");
    notifications->withdraw("p:unknown");
    ASSERT_TRUE(until([&] { return calls("CloseNotification") == 1; }));
    // Withdrawn before the service answered the post: closed once the number comes.
    notifications->post(approval("p:c", false));  // 3
    // No events are handled between the post and this line, so the number 3 can't be known yet.
    notifications->withdraw("p:c");
    ASSERT_TRUE(until([&] { return calls("CloseNotification") == 2; }));
    // Gives a surplus close, for instance for "p:unknown", time to show up before the exact
    // comparison.
    settle();
    EXPECT_EQ(daemon.calls_of("CloseNotification"),
              (std::vector<std::string>{"CloseNotification 2", "CloseNotification 3"}));
    // A withdrawn identifier is forgotten: withdrawing again closes nothing more.
    notifications->withdraw("p:b");
    settle();
    EXPECT_EQ(calls("CloseNotification"), 2u);
}

TEST_F(NotificationsTest, ActionsReachTheRespondentWithOurIdentifier) {
    ASSERT_EQ(daemon.start("body actions"), "");
    auto notifications = service();
    notifications->post(approval("p:a", true));   // 1
    notifications->post(approval("p:b", false));  // 2
    ASSERT_TRUE(until([&] { return calls("Notify") == 2; }));
    settle();
    // Answers are sent out of posting order to show that the number picks the identifier: 2 gives
    // "p:b". Number 1 answers three times, so an action alone doesn't end the mapping.
    daemon.emit_action(2, "deny");
    daemon.emit_action(1, "always");
    daemon.emit_action(1, "allow");
    daemon.emit_action(1, "default");  // a click on the notification itself
    daemon.emit_action(7, "allow");    // no notification of ours
    // Waits for at least four, not exactly four, so that a wrongly accepted answer for number 7
    // fails in the comparison below instead of in the wait.
    ASSERT_TRUE(until([&] { return responses.size() >= 4; }));
    settle();
    const std::vector<Response> expected = {
        {"p:b", "deny"}, {"p:a", "always"}, {"p:a", "allow"}, {"p:a", std::nullopt}};
    EXPECT_EQ(responses, expected);

    // Once the service says a notification closed, its number means nothing to us.
    daemon.emit_closed(1);
    // The closing must be handled before the next action is sent, or that action could still
    // count.
    settle();
    daemon.emit_action(1, "allow");
    notifications->withdraw("p:a");
    settle();
    EXPECT_EQ(responses.size(), 4u);
    // The withdrawal of "p:a" sent nothing, because its number was dropped when the daemon
    // reported it closed.
    EXPECT_EQ(calls("CloseNotification"), 0u);
}

TEST_F(NotificationsTest, AServiceWithoutActionsGetsNoButtons) {
    // Without "actions" among the capabilities even the "default" pair is left out, so the list is
    // empty.
    ASSERT_EQ(daemon.start("body"), "");
    auto notifications = service();
    notifications->post(approval("p:a", true));
    ASSERT_TRUE(until([&] { return calls("Notify") == 1; }));
    EXPECT_EQ(daemon.calls_of("Notify")[0],
              R"(Notify "Velmora" 0 "" "Delete build/?" "bash" [] {} -1)");
}

TEST_F(NotificationsTest, AServiceThatReadsMarkupGetsTheBodyAsPlainText) {
    ASSERT_EQ(daemon.start("body body-markup actions"), "");
    auto notifications = service();
    // Only the body is escaped; the "<" in the title goes through as it is. The notification has
    // no actions of its own, yet still gets the "default" one.
    notifications->post({"p:a", "x < y?", "a <b> & c", {}});
    ASSERT_TRUE(until([&] { return calls("Notify") == 1; }));
    EXPECT_EQ(daemon.calls_of("Notify")[0],
              R"(Notify "Velmora" 0 "" "x < y?" "a &lt;b&gt; &amp; c" ["default", "Open"] {} -1)");
}

TEST_F(NotificationsTest, WithoutAServicePostingSaysSoOnceAndGoesOn) {
    // Starts the bus alone, so nothing answers to the notification calls.
    ASSERT_EQ(daemon.start_bus(), "");
    auto notifications = service();
    notifications->post(approval("p:a", false));
    ASSERT_TRUE(until([&] { return !problems.empty(); }));
    // Neither this second post nor the withdrawal may add another problem or crash.
    notifications->post(approval("p:b", false));
    notifications->withdraw("p:a");
    settle();
    // Asserted rather than expected, since the next line reads `problems[0]`.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no notification service"), std::string::npos) << problems[0];
    EXPECT_TRUE(responses.empty());
}

}  // namespace
