#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "bluesky/feed.h"
#include "bluesky/pictures/pictures.h"

// The state of a pane's Bluesky page.
namespace bluesky {

struct ReplyTo {
    std::string key;  // the uri of the post replied to
    Ref parent;
    Ref root;
    std::string handle;  // its author's handle
};

struct Bluesky {
    static Bluesky create() { return Bluesky{}; }

    std::optional<Feed> feed;  // the pages of the shown tab loaded so far
    std::optional<ReplyTo> reply_to;
    std::optional<std::pair<std::string, bool>> status;  // (message, is an error)
    std::uint64_t generation = 0;
    bool notifications = false;  // the Notifications tab is shown, else Following
    bool loading_more = false;
    bool busy = false;
    pictures::Pictures pictures;
};

}  // namespace bluesky
