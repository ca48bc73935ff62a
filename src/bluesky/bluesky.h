#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bluesky/feed.h"
#include "bluesky/pictures/pictures.h"
#include "input/text_input.h"
#include "ui/context.h"

class Velmora;

// The state of a pane's Bluesky page.
namespace bluesky {

// Posts and replies are cut off at this many user-perceived characters of their trimmed text.
inline constexpr std::int64_t kLongest = 300;

struct ReplyTo {
    std::string key;  // the uri of the post replied to
    Ref parent;
    Ref root;
    std::string handle;  // its author's handle

    bool operator==(const ReplyTo&) const = default;
};

struct Bluesky {
    // The two inputs, their Enter sending and their edits redrawing the pane, which owns them
    // for its lifetime; nothing loaded yet.
    static Bluesky create(ui::Context<Velmora>& cx);

    std::optional<Feed> feed;  // the pages of the shown tab loaded so far
    std::optional<ReplyTo> reply_to;
    ui::Entity<input::TextInput> composer;
    ui::Entity<input::TextInput> reply;
    std::optional<std::pair<std::string, bool>> status;  // (message, is an error)
    std::uint64_t generation = 0;
    bool notifications = false;  // the Notifications tab is shown, else Following
    bool loading_more = false;
    bool busy = false;
    pictures::Pictures pictures;
};

// How many characters a post may still take: the limit less the extended grapheme clusters of
// the text without white space at its ends; below zero when it is too long.
std::int64_t remaining(std::string_view text);

// A counter as the action bar shows it: "" for 0, "999", "1.1k", "10k", "1000k".
std::string count(std::uint64_t n);

// The avatar's stand-in letter: the first user-perceived character of the trimmed name, else of
// the trimmed handle, else "?", in upper case by the full mapping ("ß" gives "SS").
std::string initial(const Author& author);

// The icon of a notification's reason; a general one for reasons it doesn't know.
const char* reason_icon(std::string_view reason);

// Addresses from posts and notifications come from anyone: only web addresses are handed to
// the system's opener.
bool is_web_link(std::string_view url);

// The reconnect path is appended to the service address as it is: only a path that starts at
// the root keeps the address on the service's own host.
bool is_service_path(std::string_view path);

}  // namespace bluesky
