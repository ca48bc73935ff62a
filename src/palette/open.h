#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "api/account.h"
#include "ui/task.h"

// The open command palette of a pane.
namespace palette {

struct Idle {};
struct Searching {
    ui::Task<void> task;  // the debounced search; dropping it cancels the search
};
struct Threads {
    std::vector<api::ThreadInfo> hits;
};
struct Notice {
    std::string text;
};

using Found = std::variant<Idle, Searching, Threads, Notice>;

struct Open {
    Found found;
    std::uint64_t selected = 0;
};

}  // namespace palette
