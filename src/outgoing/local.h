#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace outgoing {

// A new thread the service does not hold yet, as the start row lists it: its provisional
// number, the text and pictures of its unsent draft or of the first message of its queue, and
// "Draft" or the queue's status.
struct LocalThread {
    std::uint64_t number = 0;
    std::string text;
    std::size_t images = 0;
    std::string label;
    bool operator==(const LocalThread&) const = default;
};

// The local new threads of `agent`, newest (highest number) first: every queued one, and every
// begun one with a draft and no queue.
std::vector<LocalThread> local_threads(const workspace::Workspace& workspace,
                                       const std::string& agent);

// A local thread's title: the first line of its text, or "Image" when it has no text.
std::string local_title(const LocalThread& entry);

}  // namespace outgoing
