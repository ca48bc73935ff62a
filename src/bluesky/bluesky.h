#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/json.h"

namespace ui {
class Image;
}

// The state of a pane's Bluesky page.
namespace bluesky {

// The pages of the shown tab loaded so far, as the service gave them.
struct Feed {
    std::vector<api::Json> pages;
    std::optional<std::string> cursor;  // where the next page starts
};

// A post, as a reply names its parent and its thread's root.
struct Ref {
    std::string uri;
    std::string cid;
};

struct ReplyTo {
    std::string key;  // the uri of the post replied to
    Ref parent;
    Ref root;
    std::string handle;  // its author's handle
};

// The decoded pictures of the page, by address.
struct Pictures {
    std::map<std::string, std::shared_ptr<const ui::Image>> loaded;
    // Forgets every picture.
    void clear() { loaded.clear(); }
};

struct Bluesky {
    static Bluesky create() { return Bluesky{}; }

    std::optional<Feed> feed;
    std::optional<ReplyTo> reply_to;
    std::optional<std::pair<std::string, bool>> status;  // (message, is an error)
    std::uint64_t generation = 0;
    bool notifications = false;  // the Notifications tab is shown, else Following
    bool loading_more = false;
    bool busy = false;
    Pictures pictures;
};

}  // namespace bluesky
