#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/task.h"

// The web tiles of one transcript: a slot per tile paragraph, the tiles drawn but not yet
// requested, and the draw counter that tells which live tiles were drawn last.
namespace tiles {

struct Pending {};
struct Failed {};
struct Live {
    std::string name;
    ui::Task<void> task;  // the tile's event task; dropping the slot stops it
    std::uint64_t stamp = 0;
    float height = 0;  // content height in page pixels
};

using Slot = std::variant<Pending, Failed, Live>;

struct State {
    std::vector<std::pair<std::string, std::string>> waiting;  // (key, tile address)
    std::map<std::string, Slot> slots;
    std::uint64_t counter = 0;
};

}  // namespace tiles
