#pragma once

#include "api/failure.h"
#include "platform/http/agent.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace api {

// A request that got no answer: offline over "couldn't reach Velmora: " and the HTTP words.
Failure describe(const platform::http::TransportError& error);
// An answer with an error status: run-not-found, refused, or unauthorized over refused.
Failure describe(const platform::http::Response& response);

// The "retry-after" header as whole seconds: digits with an optional "+", blanks around them.
std::optional<std::uint64_t> retry_after(std::string_view header);

}  // namespace api
