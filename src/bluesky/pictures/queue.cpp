/*
 * Decides which pictures load and in what order. An address enters the wanted set and the pending
 * line together, the caller moves it to the loading set when its load starts, and finishing takes
 * it out again and stores or drops the result.
 */
#include "bluesky/pictures/pictures.h"

#include <algorithm>
#include <utility>

namespace bluesky::pictures {

namespace {

constexpr std::size_t kGroup = 6;        // posts whose avatars load before their images
constexpr std::size_t kImagesShown = 4;  // images a post card shows

}  // namespace

void Queue::page(const Feed& feed, const std::map<std::string, Picture>& images,
                 std::string_view prefix) {
    // With eight posts, the avatars of posts 0 to 5 go first, then the images of those six, then
    // the avatars and images of posts 6 and 7.
    for (std::size_t start = 0; start < feed.posts.size(); start += kGroup) {
        const std::size_t end = std::min(feed.posts.size(), start + kGroup);
        for (std::size_t i = start; i < end; ++i) {
            if (const auto& avatar = feed.posts[i].author.avatar)
                enqueue(*avatar, true, images, prefix);
        }
        for (std::size_t i = start; i < end; ++i) {
            const Post& post = feed.posts[i];
            for (std::size_t k = 0; k < post.images.size() && k < kImagesShown; ++k)
                enqueue(post.images[k].thumb, false, images, prefix);
            if (post.external && post.external->thumb)
                enqueue(*post.external->thumb, false, images, prefix);
        }
    }
    for (const Notice& notice : feed.notices) {
        if (notice.author.avatar) enqueue(*notice.author.avatar, true, images, prefix);
    }
}

void Queue::enqueue(const std::string& url, bool thumb,
                    const std::map<std::string, Picture>& images, std::string_view prefix) {
    if (!url.starts_with(prefix)) return;
    // Marked as wanted before the next check, so a load still in flight from before a reset has
    // its result kept if the page asks again. A picture that failed for good stays wanted too, and
    // is not queued again until a reset.
    if (!wanted.insert(url).second) return;
    if (images.contains(url) || loading.contains(url)) return;
    pending.push_back(Request{url, thumb, false});
}

bool Queue::finish(Request request, std::optional<Picture> picture,
                   std::map<std::string, Picture>& images) {
    // Freed whatever the outcome, or an unwanted result would hold one of the loading places for
    // good.
    loading.erase(request.url);
    if (!wanted.contains(request.url)) return false;
    if (picture) {
        images[request.url] = std::move(*picture);
        return true;
    }
    if (request.thumb && !request.retried) {
        // The mark makes the next load use the full address, and a second failure ends here.
        request.retried = true;
        pending.push_back(std::move(request));
    }
    return false;
}

// The loading set is left alone: it still limits the running loads and keeps a repeated address
// from being fetched twice.
void Queue::reset() {
    pending.clear();
    wanted.clear();
}

}  // namespace bluesky::pictures
