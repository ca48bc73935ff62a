/*
 * Moves a pane between its pages and agents and keeps what they show loaded. Choosing an agent
 * loads its thread list, which may open a thread, start fetching the leading threads' items ahead
 * of time and save the launch choice. Requests run in the background and come back through a weak
 * reference to the pane. Since the pane may have changed by then, list answers are checked against
 * `list_generation` and prefetched items against `stamp`. A pane with a `host` leaves page changes
 * to that primary pane.
 */
#include <algorithm>
#include <chrono>

#include "main/velmora.h"
#include "preferences/preferences.h"
#include "request/items.h"
#include "ui/window.h"

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kPrefetched = 5;
constexpr auto kPrefetchAfter = 400ms;
constexpr auto kWatchEvery = 20s;
constexpr auto kCopiedFor = 1s + 500ms;

// Fetches one thread at a time after a short delay. A failed fetch is passed over silently, since
// opening the thread can still load it; the loop ends early only when the pane is gone.
ui::Task<void> prefetching(ui::WeakEntity<Velmora> self, ui::AsyncApp app, api::Client client,
                           std::uint64_t stamp, std::vector<ThreadKey> pairs) {
    co_await app.timer(kPrefetchAfter);
    for (const ThreadKey& pair : pairs) {
        bool wanted = false;
        if (!self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
                // Checked afresh before each fetch, because earlier ones took time: the thread may
                // have been opened or cached since, or the session ended.
                wanted = pane.stamp == stamp && !pane.suspended && !pane.turns_cache.count(pair) &&
                         pane.thread != pair.second;
            })) {
            co_return;
        }
        if (!wanted) continue;
        auto fetching = app.background_executor().spawn(
            [client, pair] { return request::thread_items(client, pair.first, pair.second); });
        auto history = co_await fetching;
        if (!history) continue;
        // Ending the session raises `stamp` and clears the cache, so items fetched for the old
        // session must not be put back. `try_emplace` leaves an entry that arrived during the
        // fetch in place.
        if (!self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
                if (pane.stamp == stamp)
                    pane.turns_cache.try_emplace(pair, std::move(history->items));
            })) {
            co_return;
        }
    }
}

// The first round runs at once, the next ones 20 s after the one before.
ui::Task<void> watching(ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
    for (;;) {
        const bool alive = self.update(app, [](Velmora& pane, ui::Context<Velmora>& cx) {
            pane.refresh_approvals(cx);
            if (pane.agent && pane.client) pane.refresh_states(cx);
            if (pane.split_open && pane.page == View::Threads && pane.peer) {
                pane.peer->update(cx, [](Velmora& peer, ui::Context<Velmora>& pcx) {
                    peer.load_threads(false, pcx);
                    const bool live = peer.following.run() != nullptr;
                    // The peer's open thread is read again when it follows no run, or when it
                    // lists Kiln jobs even though a run is live.
                    if (peer.page == View::Threads && peer.thread && !peer.connecting &&
                        (!live || !peer.kiln.jobs.empty())) {
                        peer.read_history(false, pcx);
                    }
                });
            }
        });
        if (!alive) co_return;
        co_await app.timer(kWatchEvery);
    }
}

}  // namespace

void Velmora::show(View view, ui::Context<Velmora>& cx) {
    // The primary pane is updated after the current update, and this pane's own page is left as it
    // is.
    if (host) {
        static_cast<ui::App&>(cx).defer([host = *host, view](ui::App& app) {
            host.update(
                app, [&](Velmora& primary, ui::Context<Velmora>& hcx) { primary.show(view, hcx); });
        });
        return;
    }
    palette.reset();
    page = view;
    menu.reset();
    kiln.menu = false;
    if (view != View::Threads) {
        find.reset();
        if (peer) {
            peer->update(cx, [](Velmora& other, ui::Context<Velmora>& pcx) {
                other.voice.stop();
                other.kiln.menu = false;
                pcx.notify();
            });
        }
    }
    account_menu = false;
    if (!client) return;
    switch (view) {
        // Home keeps its old data on screen until the answer comes, while Memory and Routines are
        // emptied first.
        case View::Home:
            load_page(
                cx, [](const api::Client& c, const std::string& id) { return c.home(id); },
                [](Velmora& pane, api::Home data) { pane.home = std::move(data); });
            break;
        case View::Threads:
            break;
        case View::Inbox:
            refresh_approvals(cx);
            break;
        case View::Memory:
            memory.reset();
            load_page(
                cx, [](const api::Client& c, const std::string& id) { return c.memory(id); },
                [](Velmora& pane, std::vector<api::MemoryBlock> data) {
                    pane.memory = std::move(data);
                });
            break;
        case View::Routines:
            routines.reset();
            load_page(
                cx, [](const api::Client& c, const std::string& id) { return c.routines(id); },
                [](Velmora& pane, std::vector<api::Routine> data) {
                    pane.routines = std::move(data);
                });
            break;
        case View::Bluesky:
            bluesky_open(bluesky.notifications, cx);
            break;
    }
    cx.notify();
}

void Velmora::choose_agent(std::string id, ui::Context<Velmora>& cx) {
    menu.reset();
    // Choosing the current agent again just closes the menu; the chat and its thread list stay.
    if (agent == id) {
        cx.notify();
        return;
    }
    palette.reset();
    reset_chat(cx);
    agent = std::move(id);
    threads.clear();
    picker.reset();
    home.reset();
    load_threads(true, cx);
    load_picker(cx);
    cx.notify();
    // These pages show data of one agent, so they are loaded again for the new one.
    if (page == View::Home || page == View::Memory || page == View::Routines) show(page, cx);
}

void Velmora::load_threads(bool open_first_thread, ui::Context<Velmora>& cx) {
    if (!client || !agent) {
        cx.notify();
        return;
    }
    const api::Client copy = *client;
    const std::string id = *agent;
    // A newer load makes the answers of earlier ones void, in whatever order they arrive.
    const std::uint64_t generation = ++list_generation;
    // A pending wish to open a thread survives a later load that does not ask for it. If a load
    // with true is overtaken by one with false, the first answer is dropped and the second still
    // opens a thread.
    open_when_listed = open_when_listed || open_first_thread;
    if (threads.empty()) {
        if (auto cached = threads_cache.find(id); cached != threads_cache.end()) {
            threads = cached->second;
            // This clears `open_when_listed`, so the fresh list arriving later does not open a
            // thread a second time.
            if (open_when_listed) open_first(cx);
        }
    }
    // Taken out whether it matches or not, so it can spare one request at most. On a match the
    // threads already held count as the current list.
    const std::optional<std::string> early = std::exchange(early_agent, std::nullopt);
    if (early == id) {
        listed(cx);
        return;
    }
    auto task = cx.background_executor().spawn([copy, id] { return copy.threads(id); });
    cx.spawn([task = std::move(task), id, generation](ui::WeakEntity<Velmora> self,
                                                      ui::AsyncApp app) mutable -> ui::Task<void> {
          auto list = co_await task;
          self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
              if (pane.list_generation != generation || pane.agent != id) return;
              if (!list) return pane.fail(std::move(list).error(), pcx);
              pane.offline = false;
              // The cache takes its copy before the list is moved into the pane.
              pane.threads_cache[id] = *list;
              pane.threads = std::move(*list);
              if (pane.open_when_listed) pane.open_first(pcx);
              pane.listed(pcx);
          });
      }).detach();
}

void Velmora::listed(ui::Context<Velmora>& cx) {
    cx.notify();
    if (!agent) return;
    std::vector<ThreadKey> pairs;
    for (std::size_t i = 0; i < threads.size() && i < kPrefetched; ++i) {
        pairs.emplace_back(*agent, threads[i].rkey);
    }
    // Replaces the prefetch started for an earlier list.
    prefetch_task = prefetch(std::move(pairs), cx);

    // The launch choice is saved by the primary pane alone, and only for the first agent in the
    // list with its first thread.
    if (host || agents.empty() || agents.front() != *agent || threads.empty() || !client) return;
    api::Json value = api::Json::object();
    value[client->login().did] = api::Json{{"agent", *agent}, {"thread", threads.front().rkey}};
    // An unchanged choice is not written again when the list is reloaded.
    if (launch == value) return;
    launch = value;
    cx.background_executor()
        .spawn([value = std::move(value)] { preferences::set("launch", value); })
        .detach();
}

std::optional<ui::Task<void>> Velmora::prefetch(std::vector<ThreadKey> pairs,
                                                ui::Context<Velmora>& cx) {
    if (!client) return std::nullopt;
    return cx.spawn([client = *client, stamp = stamp, pairs = std::move(pairs)](
                        ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
        // The coroutine takes its arguments by value, so they live in its own frame and not in
        // this closure.
        return prefetching(std::move(self), std::move(app), client, stamp, pairs);
    });
}

void Velmora::open_first(ui::Context<Velmora>& cx) {
    // Cleared even when nothing is opened below: once the user has begun to speak, write or attach
    // something, a later list must not move them to another thread.
    open_when_listed = false;
    if (!voice.idle() || !composer.read(cx).text().empty() || !attachments.empty()) return;
    if (agent) {
        if (auto kept = workspace.remembered.find(*agent); kept != workspace.remembered.end()) {
            // The remembered thread is opened only while it is still listed; otherwise the first
            // one is.
            for (const auto& listed_thread : threads) {
                if (listed_thread.rkey == kept->second) return open_at(kept->second, false, cx);
            }
        }
    }
    if (!threads.empty()) open_at(threads.front().rkey, false, cx);
}

void Velmora::watch_approvals(ui::Context<Velmora>& cx) {
    // The messenger is made once, by the primary pane; later calls only start the watch anew.
    if (!host && !messenger && client) {
        auto view = messenger::Messenger::create(cx, *client, cx.weak_entity());
        if (view.read(cx).on) sidebar_shown = false;
        messenger = std::move(view);
    }
    inbox.watch = cx.spawn(watching);
}

markdown::Copier Velmora::copier(ui::Context<Velmora>& cx) {
    markdown::Copier copier;
    copier.copied = copied;
    if (const auto* selection = cx.try_global<markdown::Selection>(); selection && selection->key) {
        // A selection dragged backwards has its head before its anchor, so the two ends are put in
        // order here.
        copier.selection = markdown::Copier::Selected{*selection->key,
                                                      std::min(selection->anchor, selection->head),
                                                      std::max(selection->anchor, selection->head)};
    }
    copier.focus = focus;
    copier.blocks = log.blocks;
    copier.tiles = log.tiles;
    if (find && find->matcher) copier.find = find->matcher;
    copier.copy = [self = cx.weak_entity(), app = ui::AsyncApp(cx)](
                      const std::string& key, const std::string& text) mutable {
        // The clipboard is written before the pane is looked up, so the copy succeeds even if the
        // pane is gone.
        app.write_to_clipboard(text);
        self.update(app,
                    [&](Velmora& pane, ui::Context<Velmora>& pcx) { pane.copy(key, text, pcx); });
    };
    return copier;
}

void Velmora::copy(const std::string& key, const std::string&, ui::Context<Velmora>& cx) {
    copied = key;
    // A new copy replaces the running timer. If A is copied and B one second later, B's mark stays
    // its full 1.5 s, and the key check below keeps a timer for A from clearing it.
    copied_task = cx.spawn([key](ui::WeakEntity<Velmora> self, ui::AsyncApp app) -> ui::Task<void> {
        co_await app.timer(kCopiedFor);
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
            if (pane.copied != key) return;
            pane.copied.reset();
            pcx.notify();
        });
    });
    cx.notify();
}

// Ends one thing per call, the first that applies: the palette, then open menus, then voice, and
// last the run being followed. With a menu open during a run, the first call closes the menu and
// the second stops the run.
void Velmora::stop(ui::Context<Velmora>& cx) {
    if (palette) return close_palette(cx);
    if (menu || account_menu) {
        menu.reset();
        account_menu = false;
        cx.notify();
        return;
    }
    if (voice.busy()) {
        voice.stop();
        cx.notify();
        return;
    }
    const auto* run = following.run();
    if (page != View::Threads || !run || run->run.empty() || !client) return;
    ask(
        cx, [id = run->run](const api::Client& c) { return c.stop(id); },
        [](Velmora& pane, api::Result<void> result, ui::Context<Velmora>& pcx) {
            if (!result) pane.fail(std::move(result).error(), pcx);
        });
}

void Velmora::open_web(const std::string& path, ui::Context<Velmora>& cx) {
    (void)cx.open_url(base_url + path);
}

void Velmora::focus_peer(ui::Window& window, ui::Context<Velmora>& cx) {
    if (page != View::Threads) return;
    // From a hosted pane the focus goes to its host, from the primary to the peer while the split
    // is open. A host that no longer exists leaves the target empty, and nothing changes.
    std::optional<ui::Entity<Velmora>> target;
    if (host) {
        target = host->upgrade();
    } else if (split_open) {
        target = peer;
    }
    if (!target) return;
    palette.reset();
    kiln.menu = false;
    target->read(cx).focus.focus(window);
    cx.notify();
}
