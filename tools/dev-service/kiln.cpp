/*
 * Turns the fixture's description of a thread's jobs into what the client sees. One function
 * copies a chosen set of keys for the list, the other answers the opening of a single job with a
 * refusal or a session name. Neither keeps state, so the same job gives the same answer each time.
 */
#include "kiln.h"

#include <cctype>
#include <string>

namespace devservice {

Json kiln_jobs_answer(const Json& jobs) {
    Json listed = Json::array();
    for (const auto& job : jobs) {
        Json shown = Json::object();
        // A key the job lacks stays absent from the answer rather than appearing as null.
        for (const char* key : {"job", "computer", "label", "interactive", "running"})
            if (job.contains(key)) shown[key] = job[key];
        listed.push_back(std::move(shown));
    }
    return listed;
}

Answer kiln_directions(const Json& job) {
    if (job.contains("openRefusal")) {
        const Json& refusal = job["openRefusal"];
        return refuse(refusal.value("status", 400), refusal.value("error", "KilnUnavailable"),
                      refusal.value("message", std::string()));
    }
    // A session per job: "velmora-", "00" and the job id's ten hexadecimal digits, lower-case.
    const std::string id = job.value("job", std::string());
    std::string session = "velmora-00";
    // The first four characters of the id are skipped, and a short id is filled up with zeros:
    // "abcdAB12" gives "velmora-00ab12000000", 20 characters like every other name.
    for (char c : id.size() > 4 ? id.substr(4, 10) : std::string())
        session += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (session.size() < 20) session += '0';
    return ok(Json{{"computer", job["computer"]}, {"session", session}});
}

}  // namespace devservice
