/*
 * Plays the Bluesky side of the dev service: feed() gives out pages of posts or notices, and act()
 * posts, likes and reposts against the same in-memory data, so its changes show in later pages.
 * Both work under `mutex_` and first check whether the account is connected. Requests that make no
 * sense get a 400, while trouble a user can run into comes as a 200 whose body says what is wrong.
 */
#include "world.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <charconv>
#include <chrono>
#include <thread>

namespace devservice {
namespace {

constexpr size_t kPostsPerPage = 4;
constexpr size_t kNoticesPerPage = 10;
constexpr size_t kLongestPost = 300;
constexpr const char* kReconnectPath = "/settings/bluesky";

constexpr const char* kSpace = " \t\r\n";

bool blank(const std::string& text) { return text.find_first_not_of(kSpace) == std::string::npos; }

// The user-perceived characters of the text without the spaces at its ends, as the network
// counts a post's length.
size_t graphemes(const std::string& text) {
    // Must come first: with nothing but blanks `start` would be npos and substr() would throw.
    if (blank(text)) return 0;
    const size_t start = text.find_first_not_of(kSpace);
    const std::string body = text.substr(start, text.find_last_not_of(kSpace) - start + 1);
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the bytes of `body` in place, so `body` has to live until it is closed.
    UText* utext = utext_openUTF8(nullptr, body.data(), static_cast<int64_t>(body.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // ICU calls do nothing once `status` holds an error, so the single check below covers all
    // three.
    ubrk_setUText(breaks, utext, &status);
    size_t n = 0;
    if (U_SUCCESS(status)) {
        while (ubrk_next(breaks) != UBRK_DONE) ++n;
    } else {
        // Without ICU's rules it counts code points, by skipping UTF-8 continuation bytes: "é" is
        // C3 A9, and only C3 counts.
        for (unsigned char c : body) n += (c & 0xC0) != 0x80;
    }
    ubrk_close(breaks);
    utext_close(utext);
    return n;
}

Answer declined(std::string message) {
    return ok(Json{{"error", true}, {"message", std::move(message)}});
}

}  // namespace

void World::set_bluesky_connected(bool connected) {
    std::lock_guard lock(mutex_);
    bluesky_connected_ = connected;
}

Answer World::feed(const std::string& view, const std::optional<std::string>& cursor) {
    int hold = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto it = feed_hold_ms_.find(view); it != feed_hold_ms_.end()) hold = it->second;
    }
    // Sleeps without the lock, so a held view does not stall other requests. The state is read
    // afterwards, so a change made during the wait already shows.
    if (hold > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    std::lock_guard lock(mutex_);
    if (!bluesky_connected_)
        return ok(Json{{"error", "Your Bluesky account needs reconnecting."},
                       {"reconnect", kReconnectPath}});
    const bool notices = view == "notifications";
    if (!notices && view != "following")
        return refuse(400, "InvalidRequest", "view must be following or notifications");
    size_t from = 0;
    if (cursor && !cursor->empty()) {
        const auto* end = cursor->data() + cursor->size();
        auto [ptr, ec] = std::from_chars(cursor->data(), end, from);
        // A cursor is the plain index of the next entry and must be digits to its end: "8" is
        // fine, "8x" is refused.
        if (ec != std::errc() || ptr != end)
            return refuse(400, "InvalidRequest", "that cursor isn't one of ours");
    }
    const Json& all = data_["bluesky"][notices ? "notifications" : "following"];
    const size_t per_page = notices ? kNoticesPerPage : kPostsPerPage;
    Json page = Json::array();
    for (size_t i = from; i < all.size() && i < from + per_page; ++i) page.push_back(all[i]);
    Json answer{{notices ? "notices" : "posts", page}};
    // Given only when more follows: with 9 posts, cursor "4" gives posts 4 to 7 and the cursor
    // "8", whose page has the last post and no cursor.
    if (from + per_page < all.size()) answer["cursor"] = std::to_string(from + per_page);
    // The error goes along with the page and does not replace it.
    if (feed_error_) answer["error"] = *feed_error_;
    return ok(answer);
}

Answer World::act(const Json& body) {
    std::lock_guard lock(mutex_);
    // Recorded ahead of every check, so refused acts show in bluesky_seen() too.
    acts_.push_back(body);
    if (!bluesky_connected_) return ok(Json{{"reconnect", kReconnectPath}});
    // Prepared answers are used up one per act, in order, and leave the data untouched. A
    // disconnected account does not use any.
    if (!act_answers_.empty()) {
        Json canned = std::move(act_answers_.front());
        act_answers_.pop_front();
        return ok(std::move(canned));
    }
    // A missing or non-string value becomes "" and fails further down instead of throwing; value()
    // itself needs `body` to be an object.
    const std::string action = body.value("action", Json()).is_string() ? body["action"] : "";
    const std::string uri = body.value("uri", Json()).is_string() ? body["uri"] : "";
    Json& posts = data_["bluesky"]["following"];
    const Json& account = data_["account"];
    const std::string did = account["did"];

    if (action == "post") {
        if (!body.value("text", Json()).is_string())
            return refuse(400, "InvalidRequest", "\"text\" must be a string");
        const std::string text = body["text"];
        if (blank(text)) return declined("Write something first.");
        if (graphemes(text) > kLongestPost) return declined("That post is too long.");
        const std::string key = new_key();
        Json post{{"uri", "at://" + did + "/app.bsky.feed.post/" + key},
                  {"cid", "bafyreidev" + key},
                  {"root", Json::object()},
                  {"author", Json{{"handle", account["handle"]}, {"name", "Dev"}}},
                  {"text", text},
                  {"time", "now"}};
        // A post is its own root unless a reply names another. The empty object above only kept
        // the key's place in the written order.
        post["root"] = Json{{"uri", post["uri"]}, {"cid", post["cid"]}};
        const bool reply = body.contains("parent") && body["parent"].is_object();
        if (reply) {
            if (body.contains("root") && body["root"].is_object()) post["root"] = body["root"];
            post["replyTo"] = "Replying to a post";
        }
        posts.insert(posts.begin(), post);
        return ok(Json{{"message", reply ? "Replied." : "Posted."}});
    }

    const bool like = action == "like" || action == "unlike";
    if (!like && action != "repost" && action != "unrepost")
        return refuse(400, "InvalidRequest", "unknown action \"" + action + "\"");
    const bool undo = action == "unlike" || action == "unrepost";
    const char* mark = like ? "liked" : "reposted";
    const char* count = like ? "likes" : "reposts";
    for (auto& post : posts) {
        // Doing names the post's uri, but undoing names the uri of the like or repost, as stored
        // under `mark`. An unmarked post yields null, which equals no string.
        const bool match = undo ? post.value(mark, Json()) == uri : post["uri"] == uri;
        if (!match) continue;
        const uint64_t n = post.value(count, uint64_t{0});
        if (undo) {
            post.erase(mark);
            // The count is unsigned, so taking 1 from 0 would wrap round to a huge number.
            post[count] = n > 0 ? n - 1 : 0;
        } else if (!post.contains(mark)) {
            // A post already marked skips this, so liking twice keeps the first mark and counts
            // once.
            post[mark] = "at://" + did +
                         (like ? "/app.bsky.feed.like/" : "/app.bsky.feed.repost/") + new_key();
            post[count] = n + 1;
        }
        return ok();
    }
    return declined("That post isn't there any more.");
}

}  // namespace devservice
