#pragma once

// The picture loader of the Bluesky page: avatars, post images and link thumbnails fetched from
// one image host, at most six at a time, decoded off the UI thread, kept in memory under a budget
// for pictures no shown page wants, and avatars kept on disk per account for a week.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "api/client.h"
#include "bluesky/feed.h"
#include "platform/crypto/sha256.h"
#include "platform/http/agent.h"

namespace ui {
class App;
class Image;
}  // namespace ui

namespace bluesky::pictures {

// A decoded picture, shared by whoever draws it.
using Picture = std::shared_ptr<const ui::Image>;

// The image host: only addresses under it are fetched for the page.
inline constexpr std::string_view ALLOWED_PREFIX = "https://cdn.bsky.app/";

inline constexpr std::size_t kMaxLoading = 6;
// Decoded pictures no shown page wants may take this many bytes together.
inline constexpr std::size_t kBudget = 16 * 1024 * 1024;
inline constexpr std::size_t kBodyCap = 4 * 1024 * 1024;
inline constexpr std::size_t kFileCap = 32 * 1024;
inline constexpr int kAvatarSide = 128;
inline constexpr std::chrono::seconds kFresh{604800};

// One picture to load. `thumb` marks an avatar: fitted in 128 × 128, cached on disk, first
// fetched from its thumbnail address, and tried once more (`retried`) when that fails.
struct Request {
    std::string url;
    bool thumb = false;
    bool retried = false;

    bool operator==(const Request&) const = default;
};

struct Queue {
    std::deque<Request> pending;
    std::set<std::string> loading;  // never more than six
    // Every address the shown pages asked for since the last reset: only their results are kept,
    // and their pictures cost nothing of the budget.
    std::set<std::string> wanted;

    // Queues the page's pictures in the order that shows the top of the page first: per group of
    // six posts their authors' avatars, then their first four images and link thumbnails; then
    // the notices' avatars. Addresses outside `prefix`, wanted already, loaded or loading are
    // not queued again.
    void page(const Feed& feed, const std::map<std::string, Picture>& images,
              std::string_view prefix);
    // Records a finished load; true when a picture was stored. A failed avatar goes to the end of
    // the queue once more; results nobody wants any longer are dropped.
    bool finish(Request request, std::optional<Picture> picture,
                std::map<std::string, Picture>& images);
    // A tab's reload: nothing pending, nothing wanted; loads in flight finish.
    void reset();

private:
    void enqueue(const std::string& url, bool thumb, const std::map<std::string, Picture>& images,
                 std::string_view prefix);
};

// The avatar cache of one account on disk: 2048 slot files "000" to "7ff", each the 32-byte
// digest of the address followed by the picture as downloaded (at most 32 KiB).
class Disk {
public:
    explicit Disk(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // The account's folder under the user cache folder, named by the digest of its service
    // address and handle; nothing without a client, a handle or a cache folder. Nothing is
    // created on disk here.
    static std::shared_ptr<Disk> for_client(const std::optional<api::Client>& client);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path slot(std::uint8_t d0, std::uint8_t d1) const;

    // The bytes cached for `digest` while they are fresh at `now` (at most a week old, not
    // dated in the future); nothing on any miss. Nothing is deleted.
    std::optional<std::string> read(const platform::Sha256Digest& digest,
                                    std::chrono::system_clock::time_point now) const;
    // Writes the bytes into the digest's slot through a temporary file, unless the folder was
    // cleared or they are too long. Failures leave nothing behind and are not reported.
    void write(const platform::Sha256Digest& digest, std::string_view body);
    // Deletes the folder; a write that comes later writes nothing, so the folder stays gone.
    void clear();

private:
    std::filesystem::path dir_;
    std::mutex mutex_;  // held across every write, and while `cleared_` is set
    bool cleared_ = false;
};

// The loader of one pane, used on the UI thread only.
struct Pictures {
    Queue queue;
    std::map<std::string, Picture> images;
    std::optional<platform::http::Agent> agent;  // built on the first load
    std::shared_ptr<Disk> disk;                  // shared with the loads in flight
    std::string prefix{ALLOWED_PREFIX};

    std::optional<Picture> get(const std::string& url) const;
    // Keeps every wanted picture and, in map order, the others while they fit the budget.
    void trim();
    // Forgets everything, and deletes the account's disk folder in the background.
    void clear(const std::optional<api::Client>& client, ui::App& app);
};

// The agent of the loads: 8 s for a whole request, six idle connections per host.
platform::http::Agent make_agent();

// Loads one picture: from the disk slot when it is a fresh avatar there, else from the network
// (the thumbnail address first for an avatar), writing an avatar back to the disk. Blocks.
std::optional<Picture> load(const Request& request, Disk* disk, const platform::http::Agent& agent,
                            std::string_view prefix, std::chrono::system_clock::time_point now);

// PNG, JPEG or WebP (told by their first bytes), at most 4096 on a side and 64 MiB decoded,
// turned upright, an avatar fitted in 128 × 128; the first frame of an animation.
std::optional<Picture> decode(std::string_view bytes, bool avatar);

// The whole of `in` while it holds at most `cap` bytes; nothing on a read error or when longer.
std::optional<std::string> bounded(std::istream& in, std::size_t cap);

// One avatar from `url` with an agent of its own: no prefix rule, no disk, no retry. Blocks:
// call it off the UI thread. Nothing for any failure.
std::optional<Picture> account_picture(const std::string& url);

}  // namespace bluesky::pictures
