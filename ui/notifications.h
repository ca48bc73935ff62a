#pragma once

#include <optional>
#include <string>

#include "platform/notifications/notifications.h"

namespace ui {

// A person's answer to a system notification the application posted: which notification, and
// the action button they chose, none when they clicked the notification itself.
struct NotificationResponse {
    std::string identifier;
    std::optional<std::string> action;
    bool operator==(const NotificationResponse&) const = default;
};

}  // namespace ui
