#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/conversation.h"

// The companion-app jobs of a pane's open thread and the state of its jobs menu.
namespace kiln {

// What the last open that did not bring Kiln forward gave: a session name or a failure text.
struct Outcome {
    std::string job;
    std::string text;     // the session name, or the failure text
    bool failed = false;  // `text` is a failure
};

struct Kiln {
    std::vector<api::KilnJob> jobs;      // running jobs first
    std::optional<std::string> opening;  // job id of the open request under way
    std::optional<Outcome> outcome;
    bool menu = false;  // the jobs menu is shown

    // Takes a thread's jobs from a history answer: running jobs first (stable), the menu closed
    // when nothing is left, the open request and outcome forgotten once their job is gone.
    void update(std::vector<api::KilnJob> fresh);
    // A job with the same id, computer and interactive flag is listed.
    bool contains(const api::KilnJob& job) const;
};

}  // namespace kiln
