#pragma once

#include <string_view>

namespace api {

// The text without Unicode white space at either end.
std::string_view trim_white(std::string_view text);

}  // namespace api
