#pragma once

#include "api/json.h"

#include <cstdint>
#include <string_view>

namespace state {

// What an agent, a thread, a routine's last run or a run is doing. "quiet" stands for any word the
// service sends that this program does not know.
enum class Activity : std::uint8_t { Running, Waiting, Failed, Quiet };

// How far one step of an agent's work got. "done" stands for any unknown word.
enum class StepState : std::uint8_t { Running, Awaiting, Failed, Done };

// An agent's approval mode, as the service's words "ask", "auto" and "allow".
enum class Permissions : std::uint8_t { Ask, Auto, Allow };

std::string_view word(Activity activity);
std::string_view word(StepState step);
std::string_view word(Permissions permissions);

// The variant a service word names, exactly (case matters), else the catch-all.
Activity activity_from_word(std::string_view word);
StepState step_state_from_word(std::string_view word);

// An agent description's "approval" member: "auto" and "allow" name those modes; anything else,
// including a missing member (a null value), a word in other letter case or a non-string, is ask.
Permissions permissions_from(const api::Json& approval);

}  // namespace state
