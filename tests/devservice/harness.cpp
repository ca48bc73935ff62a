/*
 * Starts the service inside the test process and talks to it over HTTP, turning each answer into a
 * Got. The constructor fills in test defaults and starts the service on port 0; the destructor
 * stops it. Each request uses a fresh client, and follow repeats get until a run ends. The
 * service's log callback and log_lines share one vector of lines, guarded by one mutex.
 */
#include "harness.h"

#include <atomic>
#include <thread>

namespace devservice_test {
namespace {

// A request that got no answer leaves the defaults, with answered false and status 0, so callers
// can compare the status without checking first.
Got got(const httplib::Result& result) {
    Got g;
    if (!result) return g;
    g.answered = true;
    g.status = result->status;
    g.body = result->body;
    g.headers = result->headers;
    // With exceptions off, a body that isn't JSON parses to a discarded value, which the next line
    // turns into null.
    g.json = Json::parse(result->body, nullptr, false);
    if (g.json.is_discarded()) g.json = Json();
    return g;
}

httplib::Client client(const std::string& url) {
    httplib::Client c(url);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
}

}  // namespace

Running::Running(devservice::Options options)
    : log_(std::make_shared<std::vector<std::string>>()),
      log_mutex_(std::make_shared<std::mutex>()) {
    if (options.key.empty()) options.key = kKey;
    // The default scale of 1.0 counts as not set, so a test can't ask for exactly 1.0: it gets
    // 0.02.
    if (options.pacing.time_scale == 1.0) options.pacing.time_scale = 0.02;
    // The callback holds its own shared pointers to the log and the mutex, so both live as long as
    // the callback does, whatever order the members are destroyed in.
    options.log = [log = log_, mutex = log_mutex_](const std::string& line) {
        std::lock_guard lock(*mutex);
        log->push_back(line);
    };
    service_ = std::make_unique<devservice::Service>(std::move(options));
    std::string error;
    // ASSERT macros return from the function and can't be used in a constructor, so a failed start
    // is recorded and the test runs on.
    if (!service_->start(0, &error)) ADD_FAILURE() << "the service didn't start: " << error;
}

Running::~Running() { service_->stop(); }

Got Running::get(const std::string& method, const httplib::Params& params) {
    auto c = client(url());
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return got(c.Get("/xrpc/" + method, params, headers));
}

Got Running::post(const std::string& method, const Json& body) {
    auto c = client(url());
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return got(c.Post("/xrpc/" + method, headers, body.dump(), "application/json"));
}

Got Running::get_path(const std::string& path) { return got(client(url()).Get(path)); }

Got Running::post_path(const std::string& path, const Json& body) {
    return got(client(url()).Post(path, body.dump(), "application/json"));
}

Json Running::follow(const std::string& run, const std::function<bool(const Json&)>& stop_when) {
    Json events = Json::array();
    uint64_t since = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        Got poll = get("ai.velmora.agent.getRun", {{"run", run}, {"since", std::to_string(since)}});
        if (poll.status != 200) {
            ADD_FAILURE() << "getRun answered " << poll.status << " " << poll.body;
            break;
        }
        for (const auto& e : poll.json["events"]) events.push_back(e);
        // The next poll asks from where this one ended, so the events gathered here add up across
        // polls.
        since = poll.json["next"];
        Json state{
            {"status", poll.json["status"]}, {"partial", poll.json["partial"]}, {"events", events}};
        // The predicate sees all events so far, not just the latest batch. An empty stop_when is
        // tested first because calling it would throw.
        if (poll.json["status"] != "running" || (stop_when && stop_when(state))) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the run didn't end";
    return Json{{"status", "running"}, {"events", events}};
}

std::vector<std::string> Running::log_lines(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            // The lock ends with this block, before the sleep, so the service can append lines in
            // between.
            std::lock_guard lock(*log_mutex_);
            // After 20 seconds this returns what there is without a failure of its own, so the
            // caller has to check the lines.
            if (log_->size() >= count || std::chrono::steady_clock::now() > deadline) return *log_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string message_id() {
    // Atomic, so ids stay distinct across threads. The first one ends in 100000000001, which keeps
    // the last group at twelve digits.
    static std::atomic<int> counter{0};
    return "5f0c8a8e-0000-4000-8000-" + std::to_string(100000000000 + ++counter);
}

}  // namespace devservice_test
