#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devservice {

inline constexpr const char* kLongThread = "3kzlong00001";

// The fixture with a generated thread of `turns` turns (yours and the agent's replies in turn,
// the replies in varied Markdown) put first in the first agent's list, so that it opens first.
// None, with why, when the fixture has no agent.
std::optional<std::string> with_long_thread(std::string_view fixture, int turns,
                                            std::string* error);

}  // namespace devservice
