#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tiles/web.h"

// The web tiles of one transcript: a slot per tile paragraph, the tiles drawn but not yet
// requested, and the draw counter that tells which live tiles were drawn last.
namespace tiles {

struct Pending {};
struct Failed {};
struct Live {
    std::string name;
    // The tile's event task: its events run while this lives; dropping the slot stops it.
    std::shared_ptr<bool> task;
    std::unique_ptr<Web> web;
    std::uint64_t stamp = 0;
    float height = 0;  // content height in page pixels
};

using Slot = std::variant<Pending, Failed, Live>;

// At most this many tiles keep a web view.
inline constexpr std::size_t kLiveTiles = 6;

struct State {
    std::vector<std::pair<std::string, std::string>> waiting;  // (key, tile address)
    std::map<std::string, Slot> slots;
    std::uint64_t counter = 0;

    // Drops the least recently drawn live tiles beyond six; pending and failed ones stay.
    void trim();
};

}  // namespace tiles
