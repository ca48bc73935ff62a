#pragma once

#include <string>
#include <string_view>

#include "platform/crypto/digest.h"

namespace platform {

using Sha256Digest = Sha256;

// The SHA-256 digest of a text's bytes.
Sha256 sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace platform
