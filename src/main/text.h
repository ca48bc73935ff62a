#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A one-line preview of a text: its first line that is not blank, trimmed, at most 160
// characters followed by "…" when longer; empty when every line is blank.
std::string first_line(std::string_view text);

// The decimal digits of n in groups of three: 1500000 gives "1,500,000".
std::string group(uint64_t n);
