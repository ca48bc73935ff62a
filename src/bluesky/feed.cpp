/*
 * Maps the service's answer onto the feed structs and joins further pages to the first. Each
 * struct has a table that ties a key to a member and says whether the key must be there, and the
 * tables nest: a feed lists posts and notices, which in turn hold authors, references and cards.
 * Reading a feed therefore walks the whole tree, and a failure deep inside one post fails the
 * page. The tables are immutable once built and shared by all reads. Joining pages is separate
 * from reading: it takes over a page that has already been read.
 */
#include "bluesky/feed.h"

#include <iterator>
#include <utility>

namespace bluesky {

// Optional keys are read with the Default class on optional members: absent, a null and a
// missing trailing element of the array form all give no value.
using api::Default;
using api::Required;

const api::Record<Ref>& Ref::record() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // fine. The language makes sure this happens once even if two threads read their first page
    // together.
    static const api::Record<Ref> r{"Ref",
                                    {
                                        api::text("uri", &Ref::uri, Required),
                                        api::text("cid", &Ref::cid, Required),
                                    }};
    return r;
}

// The name key must be present although its text may be empty. An absent avatar is normal and
// leads to the initial.
const api::Record<Author>& Author::record() {
    static const api::Record<Author> r{"Author",
                                       {
                                           api::text("handle", &Author::handle, Required),
                                           api::text("name", &Author::name, Required),
                                           api::text("avatar", &Author::avatar, Default),
                                       }};
    return r;
}

const api::Record<Picture>& Picture::record() {
    static const api::Record<Picture> r{"Picture",
                                        {
                                            api::text("thumb", &Picture::thumb, Required),
                                        }};
    return r;
}

// The host is a plain string, so an omitted host and an empty one look the same to the card,
// whereas an absent thumb can be told apart.
const api::Record<External>& External::record() {
    static const api::Record<External> r{"External",
                                         {
                                             api::text("url", &External::url, Required),
                                             api::text("title", &External::title, Required),
                                             api::text("host", &External::host, Default),
                                             api::text("thumb", &External::thumb, Default),
                                         }};
    return r;
}

// An absent url is what makes the quote card unclickable.
const api::Record<Quote>& Quote::record() {
    static const api::Record<Quote> r{"Quote",
                                      {
                                          api::text("name", &Quote::name, Required),
                                          api::text("handle", &Quote::handle, Required),
                                          api::text("text", &Quote::text, Default),
                                          api::text("url", &Quote::url, Default),
                                      }};
    return r;
}

// The order of entries matters for the array form: uri is at position 0 and replies at 7, so an
// entry put in between would shift every later one. The root is required even for a post that
// starts a thread, since target_of copies it without a check. The key "replyTo" is the one spelled
// differently from its member.
const api::Record<Post>& Post::record() {
    static const api::Record<Post> r{"Post",
                                     {
                                         api::text("uri", &Post::uri, Required),
                                         api::text("cid", &Post::cid, Required),
                                         api::record("root", &Post::root, Required),
                                         api::record("author", &Post::author, Required),
                                         api::text("text", &Post::text, Default),
                                         api::text("time", &Post::time, Default),
                                         api::text("url", &Post::url, Default),
                                         api::u64("replies", &Post::replies, Default),
                                         api::u64("reposts", &Post::reposts, Default),
                                         api::u64("likes", &Post::likes, Default),
                                         api::text("liked", &Post::liked, Default),
                                         api::text("reposted", &Post::reposted, Default),
                                         api::text("context", &Post::context, Default),
                                         api::text("replyTo", &Post::reply_to, Default),
                                         api::list("images", &Post::images, Default),
                                         api::record("external", &Post::external, Default),
                                         api::record("quote", &Post::quote, Default),
                                     }};
    return r;
}

// The three required keys are what a reply target is built from. The text may be missing, and the
// notification then shows only the reply button.
const api::Record<NoticePost>& NoticePost::record() {
    static const api::Record<NoticePost> r{"NoticePost",
                                           {
                                               api::text("uri", &NoticePost::uri, Required),
                                               api::text("cid", &NoticePost::cid, Required),
                                               api::record("root", &NoticePost::root, Required),
                                               api::text("text", &NoticePost::text, Default),
                                           }};
    return r;
}

// An absent post is valid and means there is nothing to answer. An absent "read" leaves the notice
// unread, as the member starts out false.
const api::Record<Notice>& Notice::record() {
    static const api::Record<Notice> r{"Notice",
                                       {
                                           api::text("reason", &Notice::reason, Required),
                                           api::record("author", &Notice::author, Required),
                                           api::text("words", &Notice::words, Default),
                                           api::text("time", &Notice::time, Default),
                                           api::flag("read", &Notice::read, Default),
                                           api::text("url", &Notice::url, Default),
                                           api::text("subject", &Notice::subject, Default),
                                           api::record("post", &Notice::post, Default),
                                       }};
    return r;
}

// No key is required, so an answer that holds only an error or a reconnect path still reads as a
// page, and the page view can show it.
const api::Record<Feed>& Feed::record() {
    static const api::Record<Feed> r{"Feed",
                                     {
                                         api::list("posts", &Feed::posts, Default),
                                         api::list("notices", &Feed::notices, Default),
                                         api::text("cursor", &Feed::cursor, Default),
                                         api::text("error", &Feed::error, Default),
                                         api::text("reconnect", &Feed::reconnect, Default),
                                     }};
    return r;
}

void Feed::extend(Feed page) {
    // Elements are moved, not copied, out of the page, which is this function's own. Growing the
    // vector may move the posts already there, so references into them end here. Their indices
    // stay: two posts joined by three keep 0 and 1, and the new ones get 2 to 4.
    posts.insert(posts.end(), std::make_move_iterator(page.posts.begin()),
                 std::make_move_iterator(page.posts.end()));
    notices.insert(notices.end(), std::make_move_iterator(page.notices.begin()),
                   std::make_move_iterator(page.notices.end()));
    // Assigned even when absent. A last page without a cursor thus removes the Load more button,
    // where keeping the old cursor would fetch the same page again.
    cursor = std::move(page.cursor);
    error = std::move(page.error);
    // A path arriving with a further page hides the posts already loaded, as the page view tests
    // for it before drawing the lists.
    reconnect = std::move(page.reconnect);
}

}  // namespace bluesky
