#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-8 text in upper case by the full Unicode mapping ("ß" becomes "SS").
std::string to_upper(std::string_view utf8);
// The UTF-8 text in lower case by the full Unicode mapping.
std::string to_lower(std::string_view utf8);

}  // namespace platform
