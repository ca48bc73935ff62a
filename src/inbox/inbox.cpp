/*
 * Gives each inbox a fresh notification prefix at construction and finds the failure text, if any,
 * that an approval's answer left behind.
 */
#include "inbox/inbox.h"

#include "platform/uuid.h"

namespace inbox {

std::string new_prefix() { return platform::uuid_v4_text() + ":"; }

Inbox::Inbox() : prefix(new_prefix()) {}

std::optional<std::string> Inbox::error(const std::string& uri) const {
    auto it = answers.find(uri);
    if (it == answers.end()) return std::nullopt;
    if (const auto* failed = std::get_if<Failed>(&it->second)) return failed->text;
    return std::nullopt;
}

}  // namespace inbox
