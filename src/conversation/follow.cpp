// Following an agent run: polling it for new events and applying each batch to the pane.
#include <chrono>

#include "conversation/run_events.h"
#include "main/velmora.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kPollEvery = 400ms;
constexpr auto kPollWhileWriting = 150ms;
constexpr auto kPollOffline = 3000ms;

// Keeps `cursor` and `writing` for the whole run; apply_poll changes both by reference. The loop
// ends when the pane can no longer be updated or apply_poll returns false.
ui::Task<void> following_run(ui::WeakEntity<Velmora> self, ui::AsyncApp app, api::Client client,
                             std::string run, std::uint64_t cursor) {
    bool writing = false;
    for (;;) {
        // Spawned apart from the await: g++ 12 mishandles a temporary lambda inside one.
        auto polling = app.background_executor().spawn(
            [client, run, cursor] { return client.run(run, cursor); });
        auto poll = co_await polling;
        // Read now, because `poll` is moved into apply_poll below.
        const bool offline = !poll && poll.error().is<api::Offline>();
        bool go_on = false;
        if (!self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
                go_on = pane.apply_poll(run, std::move(poll), cursor, writing, cx);
            })) {
            co_return;
        }
        if (!go_on) co_return;
        // The wait begins once the answer has been applied, so the polls of one loop never
        // overlap.
        co_await app.timer(offline ? kPollOffline : writing ? kPollWhileWriting : kPollEvery);
    }
}

}  // namespace

void Velmora::follow(const std::string& run, std::uint64_t since, ui::Context<Velmora>& cx) {
    if (suspended || !client) return;
    // A history load calls this with cursor 0 even for a run already followed; without this check
    // it would start that run over.
    if (const auto* now = following.run(); now && now->run == run) return;
    following = state::Following::start(run);
    follow_task =
        cx.spawn([client = *client, run, since](ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
            return following_run(std::move(self), std::move(app), client, run, since);
        });
}

bool Velmora::apply_poll(const std::string& run, api::Result<api::RunStatus> poll,
                         std::uint64_t& cursor, bool& writing, ui::Context<Velmora>& cx) {
    state::Following::Run* live = following.run();
    // The pane may have left the thread or taken up another run while the request was out. Such an
    // answer is dropped and its loop ends.
    if (!live || live->run != run) return false;
    if (!poll) {
        api::Failure failure = std::move(poll).error();
        // Being offline keeps the run and its cursor, so the next poll asks for the same events
        // again.
        if (failure.is<api::Offline>()) {
            offline = true;
            cx.notify();
            return true;
        }
        // The Lost state stays until a history load gets an answer other than Offline.
        if (failure.is<api::RunNotFound>()) {
            following = {state::Following::Lost{}};
            cx.notify();
            return false;
        }
        following = {};
        fail(std::move(failure), cx);
        return false;
    }
    const bool was_offline = std::exchange(offline, false);
    cursor = poll->next;
    // Status and events are noted before `*poll` is moved from.
    const state::Activity status = poll->status;
    const bool any_events = !poll->events.empty();
    const conversation::Batch batch = conversation::apply_poll(*live, std::move(*poll));
    writing = batch.partial_changed;
    if (batch.approval) {
        refresh_approvals(cx);
        messenger_changed(cx);
    }
    if (status == state::Activity::Running) {
        if (batch.reload) read_history(false, cx);
        if (batch.partial_changed || any_events || was_offline) cx.notify();
        return true;
    }
    messenger_changed(cx);
    // Cleared before the history is read, so that its answer can follow the thread's next run.
    // `live` points into `following` and must not be used after this.
    following = {};
    read_history(false, cx);
    load_threads(false, cx);
    cx.notify();
    return false;
}
