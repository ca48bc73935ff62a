/*
 * Drives the picture queue from the UI thread while the loads themselves run on the background
 * executor. Each finished load returns to the pane, records its result and calls for more loads,
 * so the queue drains by itself and a retry just queued is picked up in the same step.
 */
#include <chrono>
#include <utility>

#include "main/velmora.h"

namespace pictures = bluesky::pictures;

void Velmora::bluesky_pictures(const bluesky::Feed& page, ui::Context<Velmora>& cx) {
    pictures::Pictures& loader = bluesky.pictures;
    // Queued before the trim, so that pictures this page wants already count as wanted and are not
    // dropped.
    loader.queue.page(page, loader.images, loader.prefix);
    loader.trim();
    // Stays null while there is no signed-in client, so each new page tries again.
    if (!loader.disk) loader.disk = pictures::Disk::for_client(client);
    load_pictures(cx);
}

void Velmora::load_pictures(ui::Context<Velmora>& cx) {
    pictures::Pictures& loader = bluesky.pictures;
    while (loader.queue.loading.size() < pictures::kMaxLoading && !loader.queue.pending.empty()) {
        pictures::Request request = std::move(loader.queue.pending.front());
        loader.queue.pending.pop_front();
        // Marked before the task starts, since the size of this set is what ends the loop.
        loader.queue.loading.insert(request.url);
        if (!loader.agent) loader.agent = pictures::make_agent();
        // The task gets copies, the disk as a shared pointer, and so never touches the loader off
        // the UI thread. `request` is copied here because the next lambda moves it.
        auto loaded = cx.background_executor().spawn(
            [request, agent = *loader.agent, disk = loader.disk, prefix = loader.prefix] {
                return pictures::load(request, disk.get(), agent, prefix,
                                      std::chrono::system_clock::now());
            });
        cx.spawn([loaded = std::move(loaded), request = std::move(request), stamp = stamp](
                     ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
              std::optional<pictures::Picture> picture = co_await loaded;
              self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
                  // A sign-out since forgot the loader this load belonged to.
                  if (pane.stamp != stamp) return;
                  pictures::Pictures& now = pane.bluesky.pictures;
                  if (now.queue.finish(request, std::move(picture), now.images)) pcx.notify();
                  pane.load_pictures(pcx);
              });
          }).detach();
    }
}
