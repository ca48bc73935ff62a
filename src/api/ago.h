#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace api {

// How long ago a service timestamp ("2026-12-21T10:00:00", anything after the seconds ignored,
// read as UTC) was: "just now", "5 min ago", "3 h ago", "yesterday", "4 days ago". A text it
// cannot read gives the empty text.
std::string ago(std::string_view timestamp);

// The same against a given wall clock.
std::string ago(std::string_view timestamp, std::chrono::system_clock::time_point now);

}  // namespace api
