// Fetching the tiles a message names and running each live tile's events.
#include <algorithm>
#include <cmath>

#include "api/messenger.h"
#include "main/velmora.h"
#include "platform/log.h"
#include "tiles/state.h"
#include "ui/app.h"
#include "ui/dispatcher.h"
#include "ui/window.h"

namespace {

constexpr float kLoadingHeight = 360;

// The service's height stands until the page reports one, unless it is no usable height.
float first_height(float served) {
    if (!std::isfinite(served) || served <= 0 || served > 100000) return kLoadingHeight;
    return served;
}

// The turn's row is measured again at the next layout.
void touch(chat::Log& log, std::uint64_t turn) {
    auto& [first, last] = log.dirty;
    if (first < last) {
        first = std::min(first, turn);
        last = std::max(last, turn + 1);
    } else {
        first = turn;
        last = turn + 1;
    }
}

api::Result<api::Tile> fetch(const api::Client& client, const std::string& agent,
                             const std::string& uri) {
    auto json = client.get("ai.velmora.tile.get", {{"agent", agent}, {"uri", uri}});
    if (!json) return api::unexpected(std::move(json).error());
    auto tile = api::read<api::Tile>(*json);
    if (!tile) return api::unexpected(api::Failure(std::move(tile).error().text));
    return std::move(*tile);
}

ui::Task<void> fetching(ui::WeakEntity<Velmora> self, ui::AsyncApp app, api::Client client,
                        std::string agent, std::string key, std::string uri,
                        std::shared_ptr<tiles::State> state, std::uint64_t turn,
                        ui::WindowId window_id) {
    // Held in a variable of its own: a temporary awaited in place is destroyed twice by GCC 12.
    auto fetched =
        app.background_executor().spawn([client, agent, uri] { return fetch(client, agent, uri); });
    auto answer = co_await fetched;
    self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
        ui::Window* window = cx.window(window_id);
        // A reset transcript has a tiles state of its own: this answer is for one gone.
        if (!window || pane.log.tiles != state) return;
        tiles::Slot slot = tiles::Failed{};
        std::optional<std::string> failure;
        if (!answer) failure = answer.error().text();
        if (answer) {
            auto alive = std::make_shared<bool>(true);
            // The state holds the web view that holds this: it keeps only a weak handle back.
            auto sender = [self, app, key, weak = std::weak_ptr<tiles::State>(state), turn,
                           task = std::weak_ptr<bool>(alive)](tiles::Event event) mutable {
                // Handled later on the UI thread, never inside the web view's own call.
                app.foreground_executor().dispatcher()->post([=]() mutable {
                    auto tiles = weak.lock();
                    if (!task.lock() || !tiles) return;
                    self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
                        pane.tile_event(key, tiles, turn, event, pcx);
                    });
                });
            };
            auto web = tiles::Web::create(answer->html, client.login().url, std::move(sender),
                                          *window, cx);
            if (web) {
                (*web)->set_background(cx.global<Theme>().background);
                // Stamped with the draw counter: the newest of all, yet not kept for ever
                // once it is scrolled away.
                slot = tiles::Live{answer->name, std::move(alive), std::move(*web), state->counter,
                                   first_height(answer->height)};
            } else {
                failure = web.error().text();
            }
        }
        if (failure) platform::log_problem("velmora: a tile isn't running: ", *failure);
        state->slots[key] = std::move(slot);
        state->trim();
        touch(pane.log, turn);
        cx.notify();
    });
}

}  // namespace

void Velmora::run_tiles(std::uint64_t turn, ui::Window& window, ui::Context<Velmora>& cx) {
    if (!log.tiles || log.tiles->waiting.empty()) return;
    auto waiting = std::exchange(log.tiles->waiting, {});
    // Without a client or an agent they stay pending.
    if (!client || !agent) return;
    for (auto& [key, uri] : waiting) {
        cx.spawn([client = *client, agent = *agent, key = std::move(key), uri = std::move(uri),
                  state = log.tiles, turn,
                  id = window.id()](ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
              return fetching(std::move(self), std::move(app), client, agent, key, uri, state, turn,
                              id);
          }).detach();
    }
}

void Velmora::tile_event(const std::string& key, const std::shared_ptr<tiles::State>& state,
                         std::uint64_t turn, tiles::Event event, ui::Context<Velmora>& cx) {
    if (!std::isfinite(event.value)) return;
    auto found = state->slots.find(key);
    tiles::Live* tile =
        found == state->slots.end() ? nullptr : std::get_if<tiles::Live>(&found->second);
    if (!tile) return;
    switch (event.kind) {
        case tiles::Event::Kind::Height: {
            const float height = std::min(std::max(event.value, 48.0f), 720.0f);
            if (std::abs(height - tile->height) < 1) return;
            tile->height = height;
            if (log.tiles == state) touch(log, turn);
            cx.notify();
            return;
        }
        case tiles::Event::Kind::Scroll:
            if (log.tiles != state) return;
            log.pending_scroll.reset();
            log.list.scroll_by(event.value);
            if (event.value > 0 && log.at_latest()) log.list.set_follow_end(true);
            cx.notify();
            return;
        case tiles::Event::Kind::Failed:
            // The web view that failed may still be on the stack: it goes after this update.
            cx.defer([key, state, turn](Velmora& pane, ui::Context<Velmora>& pcx) {
                auto at = state->slots.find(key);
                if (at == state->slots.end() || !std::holds_alternative<tiles::Live>(at->second))
                    return;
                at->second = tiles::Failed{};
                if (pane.log.tiles == state) touch(pane.log, turn);
                pcx.notify();
            });
            return;
    }
}
