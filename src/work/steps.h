#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/conversation.h"

// The texts of an agent's steps, as the work fold shows them.
namespace work {

// The text on one line: runs of white space become one space, none at either end; longer than
// `limit` characters (at least 1), its first `limit` - 1 characters and "…".
std::string single_line(std::string_view text, std::size_t limit);

// The text when it has at most `limit` characters, else its first `limit` and "…". Characters
// are Unicode scalar values: a cut never splits one.
std::string clipped(std::string_view text, std::size_t limit);

// What a fold's header says: what the agent does now (a live fold) or did last, and its icon.
struct Header {
    enum Icon : std::uint8_t { None, Spinner, Inbox };
    std::string label;
    Icon icon = None;
    bool operator==(const Header&) const = default;
};
Header header(const std::vector<api::Step>& steps, bool live);

// "1 step", else "{} steps" (none included).
std::string step_count(std::uint64_t count);

// A step's name: what it does, else its call.
const std::string& title(const api::Step& step);
// Where it ran and its state ("Running", "Waiting for you", "Failed"; nothing once done),
// joined by " · ", leaving out what is empty.
std::string meta(const api::Step& step);
// Whether it has more to show than its title: a call of its own or an output.
bool has_detail(const api::Step& step);

}  // namespace work
