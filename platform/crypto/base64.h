#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Standard Base64 alphabet with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace platform
