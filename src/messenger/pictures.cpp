/*
 * Fills `pictures` with the avatars of the current rows, using the map's keys as the record of
 * what has already been asked for. `load_pictures` collects the new paths, reserves an empty entry
 * for each and starts a detached coroutine. That coroutine fetches them in background chunks and
 * stores each chunk through a weak handle.
 */
#include <algorithm>
#include <utility>

#include "api/each.h"
#include "main/velmora.h"
#include "messenger/messenger.h"

namespace messenger {

namespace {

// Avatars are fetched from paths under "/avatar/" on the service only.
bool avatar_path(const std::string& path) {
    return path.size() >= 8 && path.starts_with("/avatar/");
}

// Takes its arguments by value, since the coroutine outlives the call that started it.
ui::Task<void> fetching(std::vector<std::string> paths, std::string base,
                        ui::WeakEntity<Messenger> self, ui::AsyncApp app) {
    for (std::size_t start = 0; start < paths.size(); start += api::kFanOut) {
        const std::size_t end = std::min(paths.size(), start + api::kFanOut);
        std::vector<std::string> chunk(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                       paths.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<std::string> addresses;
        for (const auto& path : chunk) addresses.push_back(base + path);
        auto fetch = [addresses = std::move(addresses)] {
            return api::each(addresses, [](const std::string& address) {
                return bluesky::pictures::account_picture(address);
            });
        };
        // Spawned before it is awaited: the compiler mishandles temporaries inside co_await.
        auto loads = app.background(std::move(fetch));
        auto got = co_await loads;
        const bool alive = self.update(app, [&](Messenger& m, ui::Context<Messenger>& cx) {
            // Pairs results with paths by index; a path pruned during the fetch gets its entry
            // back here.
            for (std::size_t i = 0; i < chunk.size(); ++i) m.pictures[chunk[i]] = std::move(got[i]);
            cx.notify();
        });
        // The panel is gone, so the remaining chunks are not fetched.
        if (!alive) co_return;
    }
}

}  // namespace

void Messenger::load_pictures(ui::Context<Messenger>& cx) {
    std::vector<std::string> paths;
    for (const auto& r : rows) {
        // An empty entry counts too, so a path still loading or already failed is not requested
        // again.
        if (r.avatar && avatar_path(*r.avatar) && !pictures.contains(*r.avatar))
            paths.push_back(*r.avatar);
    }
    if (paths.empty()) return;
    // Pruning happens only when there is something new to fetch; until then, pictures of vanished
    // rows stay.
    std::erase_if(pictures, [&](const auto& entry) {
        return std::none_of(rows.begin(), rows.end(),
                            [&](const api::MessengerRow& r) { return r.avatar == entry.first; });
    });
    const std::optional<ui::Entity<Velmora>> owner = pane.upgrade();
    if (!owner) return;
    std::string base = owner->read(cx).base_url;
    // Reserved only once the pane is known to exist: an earlier return leaves the paths
    // unrecorded, so a later call can try them.
    for (const auto& path : paths) pictures[path] = std::nullopt;
    cx.spawn([paths = std::move(paths), base = std::move(base)](ui::WeakEntity<Messenger> self,
                                                                ui::AsyncApp app) {
          return fetching(paths, base, std::move(self), std::move(app));
      }).detach();
}

}  // namespace messenger
