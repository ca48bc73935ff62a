#include "kiln/kiln.h"

#include <algorithm>

namespace kiln {

namespace {
bool listed(const std::vector<api::KilnJob>& jobs, const std::string& id) {
    return std::any_of(jobs.begin(), jobs.end(),
                       [&](const api::KilnJob& j) { return j.job == id; });
}
}  // namespace

void Kiln::update(std::vector<api::KilnJob> fresh) {
    std::stable_partition(fresh.begin(), fresh.end(),
                          [](const api::KilnJob& job) { return job.running; });
    if (fresh.empty()) menu = false;
    if (opening && !listed(fresh, *opening)) opening.reset();
    if (outcome && !listed(fresh, outcome->job)) outcome.reset();
    jobs = std::move(fresh);
}

bool Kiln::contains(const api::KilnJob& job) const {
    return std::any_of(jobs.begin(), jobs.end(), [&](const api::KilnJob& j) {
        return j.job == job.job && j.computer == job.computer && j.interactive == job.interactive;
    });
}

}  // namespace kiln
