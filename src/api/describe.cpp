/*
 * Turns a failed HTTP exchange into a Failure whose wrapped markers, such as Offline or
 * Unauthorized, let callers tell the cases apart without comparing text. For a response it
 * combines the status, two texts from the JSON body and the wait from retry_after.
 */
#include "api/describe.h"

#include "api/json.h"

#include <limits>

namespace api {

Failure describe(const platform::http::TransportError& error) {
    return Failure("couldn't reach Velmora: " + error.text).wrapped(Offline{});
}

Failure describe(const platform::http::Response& response) {
    std::optional<std::uint64_t> after;
    if (const auto header = response.header("retry-after")) after = retry_after(*header);

    auto body = parse_json(response.body);
    // A body that is not JSON becomes null, so both members read as empty text and the status
    // still gets reported.
    const Json value = body ? std::move(*body) : Json();
    const auto member = [&](const char* key) {
        if (value.is_object()) {
            const auto it = value.find(key);
            if (it != value.end() && it->is_string()) return it->get<std::string>();
        }
        return std::string();
    };
    Refused refused{response.status, member("error"), member("message"), after};

    // Both must match; a 404 with another error name stays a Refused.
    if (refused.status == 404 && refused.error == "RunNotFound") return Failure(RunNotFound{});
    const bool unauthorized = refused.status == 401;
    Failure failure(std::move(refused));
    if (unauthorized) return std::move(failure).wrapped(Unauthorized{});
    return failure;
}

std::optional<std::uint64_t> retry_after(std::string_view header) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!header.empty() && blank(header.front())) header.remove_prefix(1);
    while (!header.empty() && blank(header.back())) header.remove_suffix(1);
    if (header.starts_with('+')) header.remove_prefix(1);
    if (header.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : header) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow wraps silently. With seconds at
        // 1844674407370955161, a digit 5 gives exactly kMax and passes, while a 6 returns nullopt.
        if (seconds > (kMax - digit) / 10) return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    return seconds;
}

}  // namespace api
