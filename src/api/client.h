#pragma once

#include "api/failure.h"
#include "api/json.h"
#include "api/login.h"
#include "api/records.h"
#include "api/result.h"
#include "platform/http/agent.h"
#include "state/activity.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

using Query = platform::http::Pairs;

// How every call of the service connects: 10 s to connect, 30 s for a whole request, at most 32
// idle connections and 12 per host, the program's user agent.
platform::http::Settings connection_settings();

// A picture sent with a message, as the caller prepared it.
struct Image {
    std::string data;
    std::string mime_type;
};

// A model of the model picker: its provider and its id.
struct ModelChoice {
    std::string provider;
    std::string model;
};

// The clock and the sleep of the send retries; tests put a clock of their own here.
struct Pacing {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;

    // The monotonic clock and a real sleep of the calling thread.
    static Pacing real();
};

// The program's handle on the service for one sign-in. Copies share the HTTP agent (and with it
// the idle connections) and the client id; a client never changes after it is built. Every call
// blocks: run them on background threads only.
class Client {
public:
    explicit Client(Login login);
    // With other connection settings (shorter time-outs in tests).
    Client(Login login, platform::http::Settings settings);

    const Login& login() const { return login_; }
    const ClientId& id() const { return id_; }
    // The same client (its connections and its id) for a renewed record of the same sign-in,
    // such as the handle and account the service confirmed.
    Client with_login(Login login) const;
    const platform::http::Agent& pool() const { return pool_; }

    // GET of the method with the query pairs in order; the answer read as one JSON value.
    Result<Json> get(std::string_view method, const Query& query = {}) const;
    // POST of the method with the body as compact JSON, keys in insertion order.
    Result<Json> post(std::string_view method, const Json& body) const;

    // The signed-in account; fails unless it is the account this client was signed in as.
    Result<Session> session() const;
    Result<Home> home(const std::string& agent) const;
    Result<std::vector<ThreadInfo>> threads(const std::string& agent) const;
    Result<RunStatus> run(const std::string& run, std::uint64_t since) const;
    Result<void> stop(const std::string& run) const;
    Result<state::Permissions> permissions(const std::string& agent) const;
    Result<void> set_permissions(const std::string& agent, state::Permissions mode) const;
    Result<std::vector<MemoryBlock>> memory(const std::string& agent) const;
    Result<void> set_model(const std::string& agent, const std::optional<ModelChoice>& model,
                           const std::optional<std::string>& reasoning) const;
    // Each approval carries the agent it was listed for.
    Result<std::vector<Approval>> approvals(const std::string& agent) const;
    // The routines that read and have a trigger; elements that don't read are left out.
    Result<std::vector<Routine>> routines(const std::string& agent) const;
    Result<void> set_routine_enabled(const std::string& agent, const std::string& rkey,
                                     bool enabled) const;
    // The Kiln session name to open, once the service's directions check out.
    Result<std::string> open_kiln(const std::string& agent, const std::string& thread,
                                  const KilnJob& job) const;
    // The words heard in a WAV recording.
    Result<std::string> transcribe(const std::string& agent,
                                   std::span<const std::uint8_t> recording,
                                   std::uint32_t seconds) const;
    // The answer unread: the Bluesky pane reads it.
    Result<Json> bluesky_feed(const std::string& view,
                              const std::optional<std::string>& cursor) const;

    // Hands a message to an agent, trying again for a while when the service is unreachable,
    // busy or still taking the same message. Gives the last failure met.
    Result<Started> send(const std::string& agent, const std::optional<std::string>& thread,
                         const std::string& prompt, const std::vector<Image>& images,
                         const std::string& client_message_id,
                         const Pacing& pacing = Pacing::real()) const;
    // Answers a tool approval; when the outcome is unclear, asks whether it still waits.
    Result<void> answer(const std::string& agent, const std::string& request, bool approved,
                        bool always) const;

private:
    Result<Json> call(platform::http::Request request, bool restarting_is_offline) const;

    Login login_;
    platform::http::Agent pool_;
    ClientId id_;
};

// One request without a sign-in: an answer with status 400 or above, or none, is described.
Result<platform::http::Response> exchange(const platform::http::Agent& agent,
                                          const platform::http::Request& request);

// The answer's body read as one JSON value: "Failed to read JSON: " and the reader's words.
Result<Json> body_json(std::string_view body);

// Compact JSON text, keys in insertion order; text that is not valid UTF-8 is replaced.
std::string compact(const Json& value);

// The line shown on a message that could not be sent.
std::string send_failure(const Failure& failure);
// The text as one sentence: trimmed, first letter in upper case, ending in ".", "!" or "?".
std::string sentence(std::string_view text);

}  // namespace api
