#pragma once

#include <array>

#include "main/velmora.h"

namespace palette {

// The pages the palette offers, in its order, with their names and icons. Threads has none:
// its thread entries stand for it.
struct PageEntry {
    View view;
    const char* name;
    const char* icon;
};

inline constexpr std::array<PageEntry, 5> kPages{{
    {View::Home, "Home", "home.svg"},
    {View::Inbox, "Inbox", "inbox.svg"},
    {View::Memory, "Memory", "memory.svg"},
    {View::Routines, "Routines", "routines.svg"},
    {View::Bluesky, "Bluesky", "bluesky.svg"},
}};

}  // namespace palette
