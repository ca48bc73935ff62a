#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One system notification: our own identifier for it, what it says, and its action buttons as
// (action identifier, label) pairs in the order they are shown.
struct Notification {
    std::string identifier;
    std::string title;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;

    bool operator==(const Notification&) const = default;
};

// Posts and withdraws system notifications. Neither waits for the system: a service that is
// missing or refuses is reported through the problem callback, never to the caller.
class Notifications {
public:
    virtual ~Notifications() = default;

    // Shows the notification; one already shown under the same identifier is replaced.
    virtual void post(const Notification& notification) = 0;
    // Takes the notification of this identifier away; an unknown identifier is ignored.
    virtual void withdraw(const std::string& identifier) = 0;
};

struct DesktopNotificationsOptions {
    std::string app_name;
    // A person answered one of our notifications: its identifier and the action chosen, none
    // for a click on the notification itself.
    std::function<void(std::string identifier, std::optional<std::string> action)> respond;
    // What went wrong, said once per kind of trouble (no service on the bus, a refused post).
    std::function<void(const std::string& problem)> problem;
};

// The freedesktop notification service of the session bus. It connects at the first post and
// lives on the thread that runs the Qt event loop, where the callbacks are called too.
std::unique_ptr<Notifications> desktop_notifications(DesktopNotificationsOptions options);

// Notifications kept in a list, for tests and for places without a notification service.
class MemoryNotifications final : public Notifications {
public:
    void post(const Notification& notification) override;
    void withdraw(const std::string& identifier) override;

    // Everything posted and withdrawn so far, in order.
    std::vector<Notification> posted() const;
    std::vector<std::string> withdrawn() const;
    void forget();

private:
    mutable std::mutex lock_;
    std::vector<Notification> posted_;
    std::vector<std::string> withdrawn_;
};

}  // namespace platform
