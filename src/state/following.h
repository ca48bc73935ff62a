#pragma once

#include "api/conversation.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace state {

// The thread view's following of an agent run. It has no JSON form.
struct Following {
    // Nothing is being followed.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // A run is being followed: its id, the reply received so far and its live steps.
    struct Run {
        std::string run;
        std::string partial;
        std::vector<api::Step> steps;
        bool operator==(const Run&) const = default;
    };
    // The service no longer knows the followed run.
    struct Lost {
        bool operator==(const Lost&) const = default;
    };

    std::variant<Idle, Run, Lost> now;

    // A newly started follow: the run id, no partial text and no steps yet.
    static Following start(std::string run) { return {Run{std::move(run), {}, {}}}; }

    bool idle() const { return std::holds_alternative<Idle>(now); }
    bool lost() const { return std::holds_alternative<Lost>(now); }
    const Run* run() const { return std::get_if<Run>(&now); }
    Run* run() { return std::get_if<Run>(&now); }

    bool operator==(const Following&) const = default;
};

}  // namespace state
