#pragma once

// One page of the Bluesky timeline or notifications as the service gives it, and the records in
// it. Each record is read by key (or as an array in table order); a missing required key, a
// wrong type or a null where a value must be fails the whole page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/record.h"

namespace bluesky {

// A strong reference to a post record, as a reply names its parent and root.
struct Ref {
    std::string uri;
    std::string cid;

    static const api::Record<Ref>& record();
    bool operator==(const Ref&) const = default;
};

struct Author {
    std::string handle;
    std::string name;  // may be empty: the initial then comes from the handle
    std::optional<std::string> avatar;

    static const api::Record<Author>& record();
    bool operator==(const Author&) const = default;
};

// An attached image.
struct Picture {
    std::string thumb;

    static const api::Record<Picture>& record();
    bool operator==(const Picture&) const = default;
};

// A link card.
struct External {
    std::string url;
    std::string title;
    std::string host;
    std::optional<std::string> thumb;

    static const api::Record<External>& record();
    bool operator==(const External&) const = default;
};

// A quoted post.
struct Quote {
    std::string name;
    std::string handle;
    std::string text;
    std::optional<std::string> url;

    static const api::Record<Quote>& record();
    bool operator==(const Quote&) const = default;
};

struct Post {
    std::string uri;
    std::string cid;
    Ref root;
    Author author;
    std::string text;
    std::string time;  // display text, never parsed
    std::optional<std::string> url;
    std::uint64_t replies = 0;
    std::uint64_t reposts = 0;
    std::uint64_t likes = 0;
    std::optional<std::string> liked;     // the user's own like record: present means liked
    std::optional<std::string> reposted;  // the user's own repost record
    std::optional<std::string> context;
    std::optional<std::string> reply_to;
    std::vector<Picture> images;
    std::optional<External> external;
    std::optional<Quote> quote;

    static const api::Record<Post>& record();
    bool operator==(const Post&) const = default;
};

// The post behind a notification, which a reply can answer.
struct NoticePost {
    std::string uri;
    std::string cid;
    Ref root;
    std::string text;

    static const api::Record<NoticePost>& record();
    bool operator==(const NoticePost&) const = default;
};

struct Notice {
    std::string reason;  // "like", "reply", …; any other kind is kept as it is
    Author author;
    std::string words;
    std::string time;
    bool read = false;
    std::optional<std::string> url;
    std::optional<std::string> subject;
    std::optional<NoticePost> post;

    static const api::Record<Notice>& record();
    bool operator==(const Notice&) const = default;
};

// One page: a Following page fills `posts`, a Notifications page `notices`.
struct Feed {
    std::vector<Post> posts;
    std::vector<Notice> notices;
    std::optional<std::string> cursor;  // where the next page starts, while there is one
    std::optional<std::string> error;
    std::optional<std::string> reconnect;  // a path on the service

    static const api::Record<Feed>& record();
    bool operator==(const Feed&) const = default;

    // Joins a further page: its posts and notices after these, in order, nothing deduplicated;
    // the cursor, error and reconnect path become the page's own, absent ones included.
    void extend(Feed page);
};

}  // namespace bluesky
