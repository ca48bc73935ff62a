#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// A random UUID version 4 (RFC 9562) drawn from the system's secure random source.
std::array<std::uint8_t, 16> uuid_v4();

// Its 36-character lower-case hyphenated text form, e.g. "0f8c…-4…-8…".
std::string uuid_text(const std::array<std::uint8_t, 16>& uuid);

// A fresh random UUID version 4 in text form.
inline std::string uuid_v4_text() { return uuid_text(uuid_v4()); }

}  // namespace platform
