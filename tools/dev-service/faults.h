#pragma once

#include "answer.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace devservice {

// Faults the service injects into its own answers, for trying the client's failure handling.
// Counts apply to the next requests that match `only` (every request when it is empty) and run
// down as they fire; shares are drawn at random for each matching request.
struct Faults {
    int latency_ms = 0;                   // added before every matching answer
    int unavailable = 0;                  // answered 503
    double share_503 = 0;                 // share answered 503
    std::optional<uint64_t> retry_after;  // "retry-after" of the 503 and 429 answers
    int rate_limited = 0;                 // answered 429 "PdsRateLimited"
    double share_rate_limited = 0;        // share answered 429 "PdsRateLimited"
    int throttled = 0;                    // answered 429 "RateLimitExceeded", not to be retried
    double share_throttled = 0;           // share answered 429 "RateLimitExceeded"
    int unauthorized = 0;                 // answered 401, as for an expired sign-in
    int malformed = 0;                    // answered 200 with a body that is not JSON
    int dropped = 0;                      // connection closed without an answer
    double share_drop = 0;                // share of connections closed without an answer
    int dropped_after = 0;        // connection closed once the request was carried out, unanswered
    double share_drop_after = 0;  // share of those
    int send_hold_ms = 0;         // how long a sent message stays "being sent"
    // An outage: for that long from when the faults are set, every matching request is answered
    // 503, or has its connection dropped, or (both set) one of the two at random.
    int unavailable_for_ms = 0;
    int dropped_for_ms = 0;
    std::string only;  // a path fragment ("ai.velmora.agent.run", "/oauth/") to aim at
};

// Reads the control form: {"latencyMs": 200, "unavailable": 2, "retryAfter": 1, ...}.
std::optional<Faults> faults_from_json(const Json& json, std::string* error);
Json to_json(const Faults& faults);

enum class Fault { None, Unavailable, RateLimited, Throttled, Unauthorized, Malformed, Dropped };

// The faults in force, shared by the request threads.
class FaultPlan {
public:
    void set(Faults faults);
    Faults get() const;
    // Picks what happens to one request with this path and runs down its count.
    Fault pick(const std::string& path, int* latency_ms);
    // Whether the connection of a request with this path, carried out, closes unanswered.
    bool drop_after(const std::string& path);

private:
    mutable std::mutex mutex_;
    Faults faults_;
    std::chrono::steady_clock::time_point unavailable_until_, dropped_until_;
    std::mt19937 random_{std::random_device{}()};
};

// The answer of a fault that answers (all but None and Dropped).
Answer fault_answer(Fault fault, const Faults& faults);

}  // namespace devservice
