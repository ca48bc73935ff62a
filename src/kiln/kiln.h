#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/conversation.h"
#include "api/failure.h"

// The companion-app jobs of a pane's open thread and the state of its jobs menu.
namespace kiln {

// What the last open that did not bring Kiln forward gave, drawn under its job's row.
struct Session {
    std::string name;  // to select in Kiln by hand
    bool operator==(const Session&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
struct Outcome {
    std::string job;
    std::variant<Session, Failed> said;
    bool operator==(const Outcome&) const = default;
};

struct Kiln {
    std::vector<api::KilnJob> jobs;      // running jobs first
    std::optional<std::string> opening;  // job id of the open request under way
    std::optional<Outcome> outcome;
    bool menu = false;  // the jobs menu is shown

    // Takes a thread's jobs from an items answer: running jobs first (stable), the menu closed
    // when nothing is left, the outcome kept only while its job id is listed.
    void update(std::vector<api::KilnJob> fresh);
    // A job with the same id, computer and interactive flag is listed.
    bool contains(const api::KilnJob& job) const;
    // The leading jobs that run: after `update`, every running job.
    std::size_t running() const;
};

// What the user reads when opening a job failed: a refusal's own message when the service sent
// one under 500, else a fixed text.
std::string failure(const api::Failure& error);

}  // namespace kiln
