// Choosing a tab of the Bluesky page and fetching its pages.
#include "main/velmora.h"
#include "request/ask.h"

// The tab must be set before bluesky_load, which reads it to choose the view. Dropping the feed
// brings up the loading note and makes the answer replace rather than extend.
void Velmora::bluesky_open(bool notifications, ui::Context<Velmora>& cx) {
    bluesky.notifications = notifications;
    bluesky.pictures.queue.reset();
    bluesky.feed.reset();
    bluesky.reply_to.reset();
    bluesky.status.reset();
    bluesky_load(std::nullopt, cx);
}

void Velmora::bluesky_load(std::optional<std::string> cursor, ui::Context<Velmora>& cx) {
    if (!client) return;
    // Each load takes a new number. If this one takes 5 and a tab click then takes 6, the answer
    // to 5 finds 6 and is dropped.
    const std::uint64_t asked = ++bluesky.generation;
    const bool more = cursor.has_value();
    bluesky.loading_more = more;
    ask(
        cx,
        [view = std::string(bluesky.notifications ? "notifications" : "following"),
         cursor = std::move(cursor)](const api::Client& c) -> api::Result<bluesky::Feed> {
            api::Result<api::Json> answer = c.bluesky_feed(view, cursor);
            if (!answer) return api::unexpected(std::move(answer).error());
            auto page = api::read<bluesky::Feed>(*answer);
            if (!page) return api::unexpected(api::Failure(std::move(page).error().text));
            return std::move(*page);
        },
        [asked, more](Velmora& pane, api::Result<bluesky::Feed> page, ui::Context<Velmora>& pcx) {
            // A newer load, a tab change or an accepted action came in between.
            if (pane.bluesky.generation != asked) return;
            // Cleared only after the check above, so an outdated answer can't end the loading note
            // of a newer request.
            pane.bluesky.loading_more = false;
            if (!page) {
                pane.fail(std::move(page).error(), pcx);
                pcx.notify();
                return;
            }
            // Has to come before the page is moved into the feed, which leaves it emptied.
            pane.bluesky_pictures(*page, pcx);
            if (more && pane.bluesky.feed) {
                pane.bluesky.feed->extend(std::move(*page));
            } else {
                pane.bluesky.feed = std::move(*page);
            }
            pcx.notify();
        });
    cx.notify();
}
