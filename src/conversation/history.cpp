// Opening a thread, loading its items and applying them, and clearing the transcript between
// threads.
#include "main/velmora.h"
#include "request/items.h"

namespace {

// The queues whose message in flight the items show as taken: same agent, the thread itself or
// a new thread, and a "you" turn of ours (no `from`) with the message's id.
std::vector<std::pair<workspace::Address, std::string>> taken(const workspace::Workspace& workspace,
                                                              const ThreadKey& key,
                                                              const std::vector<api::Turn>& items) {
    // Matches are gathered first, so the caller is not walking `workspace.queues` while it
    // confirms them. Each queue adds at most one entry.
    std::vector<std::pair<workspace::Address, std::string>> out;
    for (const auto& [address, queue] : workspace.queues) {
        if (address.agent != key.first) continue;
        const auto* thread = std::get_if<workspace::Thread>(&address.target);
        if (thread && thread->rkey != key.second) continue;
        for (const api::Turn& turn : items) {
            const api::Turn::You* you = turn.you();
            if (you && !you->from && you->client_message_id == queue.head.id) {
                out.emplace_back(address, queue.head.id);
                break;
            }
        }
    }
    return out;
}

}  // namespace

// Saves the scroll position of the thread being left, then clears what belongs to it. The saving
// has to come first, as it needs `thread` and `log`, which are both replaced below.
void Velmora::reset_chat(ui::Context<Velmora>&) {
    if (agent && thread) {
        const workspace::Address here{*agent, workspace::Thread{*thread}};
        // A scroll still pending is saved as it is, since the list does not show it yet. A list
        // that follows its end gets no entry, and open_at then leaves the fresh list as it is.
        if (log.pending_scroll) {
            workspace.offsets[here] = {log.pending_scroll->first, log.pending_scroll->second};
        } else if (log.list.is_following_end()) {
            workspace.offsets.erase(here);
        } else {
            const ui::ListOffset top = log.list.logical_scroll_top();
            workspace.offsets[here] = {top.item, top.offset};
        }
    }
    // The old transcript's tiles let their web views go now, not when the pane does.
    if (log.tiles) log.tiles->slots.clear();
    log = chat::Log{};
    find.reset();
    // Makes history answers still on their way fail the check in read_history, so the old thread's
    // items cannot land in the next one.
    ++history_generation;
    ++key_token;
    arrival_baseline = 0;
    open_when_listed = false;
    thread.reset();
    workspace.fresh = 0;
    turns.clear();
    kiln = kiln::Kiln{};
    following = {};
    waiting.reset();
    follow_task.reset();
    connecting = false;
    notice.reset();
    menu.reset();
    voice.stop();
    open_folds.clear();
    open_outputs.clear();
    expanded.clear();
}

// A thread that is already open keeps its transcript and is only read again; another one is reset,
// restored from the cache where possible, and then read.
void Velmora::open_at(const std::string& rkey, bool skip_restore, ui::Context<Velmora>& cx) {
    if (!agent) return;
    if (thread != rkey) {
        reset_chat(cx);
        thread = rkey;
        workspace.remembered[*agent] = rkey;
        const workspace::Address here{*agent, workspace::Thread{rkey}};
        if (auto saved = workspace.offsets.find(here); saved != workspace.offsets.end()) {
            const workspace::ScrollOffset position = saved->second;
            // Erased even when `skip_restore` leaves it unused; reset_chat saves a new position
            // when the thread is left.
            workspace.offsets.erase(saved);
            if (!skip_restore) {
                log.list.set_follow_end(false);
                log.pending_scroll.emplace(position.item, position.pixels);
            }
        }
        // Cached turns show at once while the fresh ones load, and count as already there for
        // `arrival_baseline`. Without them the pane is marked as connecting.
        if (auto cached = turns_cache.find({*agent, rkey}); cached != turns_cache.end()) {
            turns = cached->second;
            arrival_baseline = turns.size();
        } else {
            connecting = true;
        }
    }
    read_history(true, cx);
    cx.notify();
}

// Each load takes a new generation, so only the latest is applied: with loads 5 and 6 both out,
// the answer to 5 is dropped whichever comes first.
void Velmora::read_history(bool opening, ui::Context<Velmora>& cx) {
    if (!client || !agent || !thread) return;
    const std::uint64_t generation = ++history_generation;
    ThreadKey key{*agent, *thread};
    auto task = cx.background_executor().spawn(
        [c = *client, key] { return request::thread_items(c, key.first, key.second); });
    cx.spawn([task = std::move(task), generation, key = std::move(key), opening](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          auto history = co_await task;
          self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
              // A newer load, a reset or a sign-out since makes this answer stale.
              if (pane.history_generation != generation) return;
              pane.apply_history(std::move(history), key, opening, pcx);
          });
      }).detach();
}

void Velmora::apply_history(api::Result<api::History> history, const ThreadKey& key, bool opening,
                            ui::Context<Velmora>& cx) {
    // The old flags are noted before they are overwritten; `same` needs them below to tell whether
    // a redraw is due.
    const bool was_connecting = connecting, was_offline = offline;
    const bool was_lost = following.lost();
    connecting = false;
    // Only an Offline failure keeps a lost run marked as lost.
    if (was_lost && (history || !history.error().is<api::Offline>())) following = {};
    // On failure the turns, the cache and `waiting` stay as they were.
    if (!history) return fail(std::move(history).error(), cx);

    offline = false;
    const bool unchanged = history->items == turns;
    // An empty thread equals the empty `turns` but still needs its cache entry, or the next
    // opening would show it as connecting again. The copy is made before the items are moved away.
    if (!unchanged || !turns_cache.count(key)) turns_cache[key] = history->items;
    if (!unchanged) {
        // Compares the old turns with the new, so it has to run before the move.
        log.replaced(turns, history->items);
        turns = std::move(history->items);
    }
    const std::vector<api::KilnJob> jobs = kiln.jobs;
    kiln.update(std::move(history->kiln_jobs));
    // Must be worked out before `waiting` takes its new value below.
    const bool same = !was_lost && unchanged && !was_offline && !was_connecting &&
                      waiting == history->waiting && kiln.jobs == jobs;

    const workspace::Address here{key.first, workspace::Thread{key.second}};
    for (auto& [address, id] : taken(workspace, key, turns)) {
        auto confirmed = workspace.confirm(address, id, here);
        // The next message goes to this thread even if its queue was addressed to a new one.
        if (confirmed && confirmed->next) deliver(here, std::move(*confirmed->next), cx);
    }
    waiting = std::move(history->waiting);
    // Later reloads leave the baseline alone, so turns beyond it are those that came since the
    // opening.
    if (opening || was_connecting) arrival_baseline = turns.size();
    refresh_find(false, cx);
    if (history->run && !history->run->empty()) follow(*history->run, 0, cx);
    if (!same) cx.notify();
}
