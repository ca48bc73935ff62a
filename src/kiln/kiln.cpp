/*
 * Keeps the jobs menu's state consistent when a fresh job list arrives, and words failures for it.
 * `update` puts running jobs first, which `running` relies on when it stops at the first finished
 * one.
 */
#include "kiln/kiln.h"

#include <algorithm>

#include "api/white_space.h"

namespace kiln {

void Kiln::update(std::vector<api::KilnJob> fresh) {
    std::stable_partition(fresh.begin(), fresh.end(),
                          [](const api::KilnJob& job) { return job.running; });
    if (fresh.empty()) menu = false;
    // Matched by id alone, so a job that has since finished keeps its line; done before `fresh` is
    // moved from below.
    if (outcome && std::none_of(fresh.begin(), fresh.end(),
                                [&](const api::KilnJob& j) { return j.job == outcome->job; })) {
        outcome.reset();
    }
    jobs = std::move(fresh);
}

bool Kiln::contains(const api::KilnJob& job) const {
    return std::any_of(jobs.begin(), jobs.end(), [&](const api::KilnJob& j) {
        return j.job == job.job && j.computer == job.computer && j.interactive == job.interactive;
    });
}

std::size_t Kiln::running() const {
    std::size_t n = 0;
    while (n < jobs.size() && jobs[n].running) ++n;
    return n;
}

std::string failure(const api::Failure& error) {
    if (const api::Refused* refused = error.find<api::Refused>()) {
        if (refused->status < 500 && !api::trim_white(refused->message).empty())
            return refused->message;
    }
    return "Couldn’t confirm the job opened. Check Kiln.";
}

}  // namespace kiln
