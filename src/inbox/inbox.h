#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "api/account.h"
#include "ui/task.h"

// A pane's approvals: every agent's pending approvals, the answers under way, the notifications
// posted for them and the watch that refreshes them.
namespace inbox {

struct Pending {};
struct Failed {
    std::string text;
};
using Answer = std::variant<Pending, Failed>;

// "{uuid}:" — the prefix of this pane's notification identifiers.
std::string new_prefix();

struct Inbox {
    Inbox();

    std::vector<api::Approval> approvals;
    std::map<std::string, Answer> answers;  // by approval uri
    std::optional<std::set<std::string>> notified;
    std::string prefix;
    std::optional<ui::Task<void>> watch;  // the 20 s approvals watch
    std::uint64_t generation = 0;

    // The failure text stored for an answer of this approval.
    std::optional<std::string> error(const std::string& uri) const;
};

}  // namespace inbox
