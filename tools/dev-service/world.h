#pragma once

#include "answer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace devservice {

using Clock = std::chrono::steady_clock;

// How runs unfold: every delay of a run's script is multiplied by time_scale, or each poll moves
// a run on by `per_poll` entries of its script.
struct RunPacing {
    double time_scale = 1.0;
    // When set, time plays no part: each poll of a run moves its script on by this many entries.
    unsigned per_poll = 0;
};

class World;
struct Run;

// One entry of a run's script: after `delay` (scaled by the pacing), `act` changes the run.
struct ScriptEntry {
    std::chrono::milliseconds delay;
    std::function<void(World&, Run&)> act;
};

// One agent run: the events it has produced so far and where its script stands.
struct Run {
    std::string id;
    std::string agent;
    std::string thread;
    std::string prompt;
    std::string status = "running";  // running until it ends; then quiet or failed
    Json events = Json::array();
    std::string partial;
    std::string reply;           // the whole reply the run writes, in chunks
    Json steps = Json::array();  // the steps of the reply turn, as they complete
    std::vector<ScriptEntry> script;
    size_t next = 0;         // next entry of the script
    Clock::time_point last;  // when the previous script entry ran
    bool awaiting = false;   // held by an approval until it is answered
    std::string approval;    // uri of the approval it waits for
};

// The in-memory state of the stand-in service: one account, its agents, their threads, runs,
// approvals and the Bluesky feed, loaded from a JSON fixture. Every public call locks.
class World {
public:
    // Reads the fixture; "{base}" in any text becomes the service's base URL.
    static std::unique_ptr<World> load(std::string_view fixture, const std::string& base_url,
                                       RunPacing pacing, std::string* error);

    Json account() const;
    Answer session();
    Answer home(const std::string& agent);
    Answer threads(const std::string& agent, const std::optional<std::string>& query);
    Answer items(const std::string& agent, const std::string& thread);
    Answer describe(const std::string& agent);
    Answer set_approval(const std::string& agent, const std::string& mode);
    Answer set_model(const std::string& agent, const Json& body);
    Answer picker(const std::string& agent);
    Answer approvals(const std::string& agent);
    Answer answer(const std::string& agent, const std::string& request, bool approved, bool always);
    Answer routines(const std::string& agent);
    Answer set_routine(const std::string& agent, const std::string& rkey, bool enabled);
    Answer open_kiln(const std::string& agent, const std::string& thread, const std::string& job);
    Answer transcribe(const std::string& agent, const std::string& audio, const Json& seconds);
    Answer messenger();
    Answer tile(const std::string& agent, const std::string& uri);
    Answer feed(const std::string& view, const std::optional<std::string>& cursor);
    Answer act(const Json& body);
    // While the Bluesky account is disconnected, the feed and every action ask to reconnect.
    void set_bluesky_connected(bool connected);
    // Test controls of the Bluesky calls: {"connected": false}, {"feedError": "text"} (each
    // page carries that error; null ends it), {"actAnswers": [{...}, ...]} (the next actions
    // are answered with these bodies in turn, and do nothing else), {"feedHoldMs":
    // {"following": 300}} (pages of that view are answered that much later).
    bool set_bluesky(const Json& body, std::string* error);
    // {"acts": [...]}: every action body received, in order.
    Json bluesky_seen() const;
    Answer update(bool offered) const;

    // Sending: a message id seen while its first send is still being taken answers 409; once
    // taken, a repeat gets the first answer again. `hold` keeps the send open that long.
    Answer send(const Json& body, std::chrono::milliseconds hold);
    Answer run_status(const std::string& run, uint64_t since);
    Answer stop_run(const std::string& run);
    // Every run is forgotten, as after a restart: polls of them answer 404 "RunNotFound".
    void forget_runs();

private:
    World() = default;

    Json* agent(const std::string& id);
    Json* thread(Json& agent, const std::string& rkey);
    std::string activity(const Json& agent, const Json& thread) const;
    std::string agent_activity(const Json& agent) const;
    Json thread_info(const Json& agent, const Json& thread) const;
    void advance_runs();
    void advance(Run& run, Clock::time_point now);
    void step(Run& run, unsigned entries);
    void finish(Run& run, const std::string& status, std::optional<std::string> error);
    Answer start_run(Json& agent, const Json& body);
    void script(Run& run, bool ask);
    void decide(Run& run, bool approved);
    std::string new_key();

    mutable std::mutex mutex_;
    Json data_;
    std::string base_url_;
    RunPacing pacing_;
    std::map<std::string, Run> runs_;
    std::map<std::string, Json> sent_;  // client message id -> the answer it got
    std::set<std::string> sending_;     // client message ids being taken now
    std::set<std::string> always_;      // "agent/command" allowed from now on
    uint64_t counter_ = 0;
    bool bluesky_connected_ = true;
    std::optional<std::string> feed_error_;
    std::deque<Json> act_answers_;
    Json acts_ = Json::array();
    std::map<std::string, int> feed_hold_ms_;
};

}  // namespace devservice
