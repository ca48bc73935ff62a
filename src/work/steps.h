#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts of an agent's steps, as the work fold shows them.
namespace work {

// The text on one line: runs of white space become one space, none at either end; longer than
// `limit` characters (at least 1), its first `limit` - 1 characters and "…".
std::string single_line(std::string_view text, std::size_t limit);

// The text when it has at most `limit` characters, else its first `limit` and "…". Characters
// are Unicode scalar values: a cut never splits one.
std::string clipped(std::string_view text, std::size_t limit);

}  // namespace work
