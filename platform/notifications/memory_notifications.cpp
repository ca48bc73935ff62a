/*
 * Keeps posted notifications and withdrawn identifiers in two separate lists under one mutex, so a
 * withdrawal leaves the posted list as it was. Readers receive copies made under the lock, which
 * later calls do not change.
 */
#include "platform/notifications/notifications.h"

namespace platform {

void MemoryNotifications::post(const Notification& notification) {
    std::lock_guard guard(lock_);
    posted_.push_back(notification);
}

void MemoryNotifications::withdraw(const std::string& identifier) {
    std::lock_guard guard(lock_);
    withdrawn_.push_back(identifier);
}

std::vector<Notification> MemoryNotifications::posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

std::vector<std::string> MemoryNotifications::withdrawn() const {
    std::lock_guard guard(lock_);
    return withdrawn_;
}

void MemoryNotifications::forget() {
    std::lock_guard guard(lock_);
    posted_.clear();
    withdrawn_.clear();
}

}  // namespace platform
