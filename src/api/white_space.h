#pragma once

#include <string>
#include <string_view>

namespace api {

// The text without Unicode white space at either end.
std::string_view trim_white(std::string_view text);

// The pieces of the text between runs of Unicode white space, joined by one space each.
std::string join_white(std::string_view text);

}  // namespace api
