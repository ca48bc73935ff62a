#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 text in upper case by the full Unicode mapping ("ß" becomes "SS").
std::string to_upper(std::string_view utf8);
// The UTF-8 text in lower case by the full Unicode mapping.
std::string to_lower(std::string_view utf8);
// The first character of the text that is a letter or a decimal digit, in upper case ("é"
// gives "É", "ß" gives "SS"); nothing when it has none.
std::optional<std::string> first_alphanumeric_upper(std::string_view utf8);

}  // namespace platform
