// Opening a thread and loading its items, as far as the pane core needs them.
#include "main/velmora.h"
#include "request/items.h"

void Velmora::reset_chat(ui::Context<Velmora>&) {
    log = chat::Log{};
    find.reset();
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

void Velmora::open_at(const std::string& rkey, bool, ui::Context<Velmora>& cx) {
    if (!agent) return;
    if (thread != rkey) {
        reset_chat(cx);
        thread = rkey;
        workspace.remembered[*agent] = rkey;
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

void Velmora::read_history(bool opening, ui::Context<Velmora>& cx) {
    if (!client || !agent || !thread) return;
    const std::uint64_t generation = ++history_generation;
    const ThreadKey key{*agent, *thread};
    auto task = cx.background_executor().spawn(
        [c = *client, key] { return request::thread_items(c, key.first, key.second); });
    cx.spawn([task = std::move(task), generation, key, opening](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          auto history = co_await task;
          self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
              if (pane.history_generation != generation) return;
              const bool was_connecting = pane.connecting, was_offline = pane.offline;
              const bool was_lost = pane.following.lost();
              pane.connecting = false;
              if (was_lost && !(!history && history.error().is<api::Offline>())) {
                  pane.following = {};
              }
              if (!history) return pane.fail(std::move(history).error(), pcx);
              pane.offline = false;
              const bool unchanged = history->items == pane.turns;
              if (!unchanged || !pane.turns_cache.count(key))
                  pane.turns_cache[key] = history->items;
              if (!unchanged) pane.turns = std::move(history->items);
              const std::vector<api::KilnJob> jobs = pane.kiln.jobs;
              pane.kiln.update(std::move(history->kiln_jobs));
              const bool same = !was_lost && unchanged && !was_offline && !was_connecting &&
                                pane.waiting == history->waiting && pane.kiln.jobs == jobs;
              pane.waiting = std::move(history->waiting);
              if (opening || was_connecting) pane.arrival_baseline = pane.turns.size();
              if (!same) pcx.notify();
          });
      }).detach();
}
