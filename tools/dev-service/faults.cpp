/*
 * Turns JSON settings into faults for the dev service, picks one for each request and builds the
 * matching refusal. FaultPlan::set() installs the settings, pick() is asked about a request, and
 * drop_after() is a separate draw with its own count and share. Counts are used up one request at
 * a time, shares are drawn at random, and timed outages run from the moment of set(). All of it is
 * shared under one mutex, and get() returns a copy whose counts are those still left.
 */
#include "faults.h"

namespace devservice {
namespace {

bool read_count(const Json& json, const char* key, int* out, std::string* error) {
    // A missing key is a success that leaves `*out` alone, so the default in Faults stands.
    if (!json.contains(key)) return true;
    const Json& v = json[key];
    // The type is checked first, so 2.5 is refused and not cut to 2. The upper bound, itself
    // allowed, keeps the value within an int.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1'000'000) {
        if (error) *error = std::string("\"") + key + "\" must be a whole number from 0";
        return false;
    }
    *out = v.get<int>();
    return true;
}

bool read_share(const Json& json, const char* key, double* out, std::string* error) {
    if (!json.contains(key)) return true;
    const Json& v = json[key];
    // Both ends are allowed: 0 never strikes, and 1 always does, since draws stay below 1.
    if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) {
        if (error) *error = std::string("\"") + key + "\" must be a number from 0 to 1";
        return false;
    }
    *out = v.get<double>();
    return true;
}

}  // namespace

std::optional<Faults> faults_from_json(const Json& json, std::string* error) {
    if (!json.is_object()) {
        if (error) *error = "faults must be a JSON object";
        return std::nullopt;
    }
    Faults f;
    // Stops at the first bad key, so `error` tells about that one. A key added here belongs in
    // to_json() too, or it will not show when settings are read back.
    const bool read = read_count(json, "latencyMs", &f.latency_ms, error) &&
                      read_count(json, "unavailable", &f.unavailable, error) &&
                      read_share(json, "share503", &f.share_503, error) &&
                      read_count(json, "rateLimited", &f.rate_limited, error) &&
                      read_share(json, "shareRateLimited", &f.share_rate_limited, error) &&
                      read_count(json, "throttled", &f.throttled, error) &&
                      read_share(json, "shareThrottled", &f.share_throttled, error) &&
                      read_count(json, "droppedAfter", &f.dropped_after, error) &&
                      read_share(json, "shareDropAfter", &f.share_drop_after, error) &&
                      read_count(json, "unauthorized", &f.unauthorized, error) &&
                      read_count(json, "malformed", &f.malformed, error) &&
                      read_count(json, "dropped", &f.dropped, error) &&
                      read_share(json, "shareDrop", &f.share_drop, error) &&
                      read_count(json, "sendHoldMs", &f.send_hold_ms, error) &&
                      read_count(json, "unavailableForMs", &f.unavailable_for_ms, error) &&
                      read_count(json, "droppedForMs", &f.dropped_for_ms, error);
    if (!read) return std::nullopt;
    // Absent differs from 0: without the key no retry-after header is sent, with 0 the header says
    // "0".
    if (json.contains("retryAfter")) {
        int seconds = 0;
        if (!read_count(json, "retryAfter", &seconds, error)) return std::nullopt;
        f.retry_after = static_cast<uint64_t>(seconds);
    }
    if (json.contains("only")) {
        if (!json["only"].is_string()) {
            if (error) *error = "\"only\" must be a string";
            return std::nullopt;
        }
        f.only = json["only"];
    }
    return f;
}

Json to_json(const Faults& f) {
    Json json{{"latencyMs", f.latency_ms},      {"unavailable", f.unavailable},
              {"share503", f.share_503},        {"rateLimited", f.rate_limited},
              {"unauthorized", f.unauthorized}, {"malformed", f.malformed},
              {"dropped", f.dropped},           {"shareDrop", f.share_drop},
              {"sendHoldMs", f.send_hold_ms},   {"only", f.only}};
    json["shareRateLimited"] = f.share_rate_limited;
    json["throttled"] = f.throttled;
    json["shareThrottled"] = f.share_throttled;
    json["droppedAfter"] = f.dropped_after;
    json["shareDropAfter"] = f.share_drop_after;
    json["unavailableForMs"] = f.unavailable_for_ms;
    json["droppedForMs"] = f.dropped_for_ms;
    // Left out when unset, because faults_from_json() would refuse a null here.
    if (f.retry_after) json["retryAfter"] = *f.retry_after;
    return json;
}

void FaultPlan::set(Faults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    const auto now = std::chrono::steady_clock::now();
    // A length of 0 ends the outage at once, since pick() asks for a time strictly before this
    // one. Each set() starts both outages anew, or ends them.
    unavailable_until_ = now + std::chrono::milliseconds(faults_.unavailable_for_ms);
    dropped_until_ = now + std::chrono::milliseconds(faults_.dropped_for_ms);
}

Faults FaultPlan::get() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

Fault FaultPlan::pick(const std::string& path, int* latency_ms) {
    std::lock_guard lock(mutex_);
    *latency_ms = 0;
    // `only` may match anywhere in the path. Other paths get no latency and use up no count.
    if (!faults_.only.empty() && path.find(faults_.only) == std::string::npos) return Fault::None;
    *latency_ms = faults_.latency_ms;
    // Takes one off a count that is above 0 and says whether it did.
    auto take = [](int& count) { return count > 0 ? (--count, true) : false; };
    auto draw = [this](double share) {
        return share > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < share;
    };
    const auto now = std::chrono::steady_clock::now();
    const bool down = now < unavailable_until_, cut = now < dropped_until_;
    // Timed outages come before the counts and leave them untouched. With only one running, its
    // fault is certain; with both, an even draw decides between a dropped connection and a 503.
    if (down || cut) return cut && (!down || draw(0.5)) ? Fault::Dropped : Fault::Unavailable;
    // The order settles which fault wins, and a request uses up one count at most: with `dropped`
    // and `unavailable` both 1, the first request is dropped and the second gets the 503. A count
    // is taken before its share is drawn.
    if (take(faults_.dropped) || draw(faults_.share_drop)) return Fault::Dropped;
    if (take(faults_.unauthorized)) return Fault::Unauthorized;
    if (take(faults_.unavailable) || draw(faults_.share_503)) return Fault::Unavailable;
    if (take(faults_.rate_limited) || draw(faults_.share_rate_limited)) return Fault::RateLimited;
    if (take(faults_.throttled) || draw(faults_.share_throttled)) return Fault::Throttled;
    if (take(faults_.malformed)) return Fault::Malformed;
    return Fault::None;
}

bool FaultPlan::drop_after(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!faults_.only.empty() && path.find(faults_.only) == std::string::npos) return false;
    // The count goes first; the share is drawn only once it has run out.
    if (faults_.dropped_after > 0) {
        --faults_.dropped_after;
        return true;
    }
    return faults_.share_drop_after > 0 &&
           std::uniform_real_distribution<double>(0, 1)(random_) < faults_.share_drop_after;
}

Answer fault_answer(Fault fault, const Faults& faults) {
    Answer answer;
    switch (fault) {
        case Fault::Unavailable:
            answer = refuse(503, "ServiceUnavailable", "Velmora is busy. Try again in a moment.");
            break;
        case Fault::RateLimited:
            answer = refuse(429, "PdsRateLimited", "Too many requests; slow down.");
            break;
        case Fault::Throttled:
            answer = refuse(429, "RateLimitExceeded",
                            "you're sending messages too quickly; wait a moment");
            break;
        case Fault::Unauthorized:
            // Returns at once, so a 401 never carries retry-after, unlike the refusals that break
            // out of the switch.
            return refuse(401, "ExpiredToken", "Your sign-in has expired.");
        default:
            // Faults without a refusal of their own, such as Dropped and Malformed, leave with the
            // plain 200 and an empty body.
            return answer;
    }
    if (faults.retry_after)
        answer.headers.emplace_back("retry-after", std::to_string(*faults.retry_after));
    return answer;
}

}  // namespace devservice
