#pragma once

#include <string>
#include <vector>

#include "api/pages.h"

// What the Memory page shows of the agent's memory blocks.
namespace pages {

// The blocks as listed: pinned ones first, each kind in the service's order.
std::vector<api::MemoryBlock> memory_order(std::vector<api::MemoryBlock> blocks);

// A block's facts line: its size in characters ("1,234 / 5,000", the count alone without a
// limit), then "Pinned" and "Read-only" where they hold, joined with " · ".
std::string memory_facts(const api::MemoryBlock& block);

}  // namespace pages
