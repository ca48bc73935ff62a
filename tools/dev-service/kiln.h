#pragma once

#include "answer.h"

namespace devservice {

// A thread's Kiln jobs as the items answer lists them: the fixture's own keys left out.
Json kiln_jobs_answer(const Json& jobs);

// What opening a job answers: the computer and the name of the job's Kiln session, or the
// refusal the fixture gives the job ("openRefusal": {"status", "error", "message"}).
Answer kiln_directions(const Json& job);

}  // namespace devservice
