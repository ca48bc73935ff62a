#pragma once

#include <string_view>

namespace platform {

// Reports a problem nobody sees as one line on standard error: a fixed text, then the error.
// The program goes on. Never pass a secret in either part.
void log_problem(std::string_view fixed_text, std::string_view error);

}  // namespace platform
