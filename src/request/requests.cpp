// The pane's own requests through the runner: the periodic state refresh and a routine's switch.
#include "main/velmora.h"

namespace {

// What one refresh brings back. The agent is the id it was asked for, to be matched with the
// pane's agent when the answer arrives.
struct States {
    api::Home home;
    std::vector<api::ThreadInfo> threads;
    std::string agent;
};

}  // namespace

// Makes two calls in turn on the background executor; if either fails, the whole answer is dropped
// silently and the pane keeps what it had.
void Velmora::refresh_states(ui::Context<Velmora>& cx) {
    if (!agent || !client) return;
    // Taken before the request, so an answer that started under an older list generation can't
    // overwrite the newer list.
    const std::uint64_t generation = list_generation;
    ask(
        cx,
        [id = *agent](const api::Client& c) -> api::Result<States> {
            auto fresh_home = c.home(id);
            if (!fresh_home) return api::unexpected(std::move(fresh_home).error());
            auto list = c.threads(id);
            if (!list) return api::unexpected(std::move(list).error());
            return States{std::move(*fresh_home), std::move(*list), id};
        },
        [generation](Velmora& pane, api::Result<States> result, ui::Context<Velmora>& pcx) {
            if (!result) return;
            // Built afresh, so an agent missing from the answer also leaves the map. This part
            // applies even if the agent or the list generation has changed since.
            std::map<std::string, state::Activity> states;
            for (const auto& a : result->home.agents) states[a.name] = a.state;
            bool changed = states != pane.activity;
            pane.activity = std::move(states);
            if (generation == pane.list_generation && pane.agent == result->agent) {
                if (result->threads != pane.threads) {
                    // The cache takes its copy first, because the next line moves the list away.
                    pane.threads_cache[result->agent] = result->threads;
                    pane.threads = std::move(result->threads);
                    changed = true;
                }
                if (pane.open_when_listed) pane.open_first(pcx);
                // With a run being followed, the history is read again only while there are jobs
                // in the kiln.
                if (pane.page == View::Threads && pane.thread && !pane.connecting &&
                    (!pane.following.run() || !pane.kiln.jobs.empty())) {
                    pane.read_history(false, pcx);
                }
                if (pane.page == View::Home && pane.home != result->home) {
                    pane.home = std::move(result->home);
                    // This one notification also covers the changes noted above, hence the early
                    // return.
                    pcx.notify();
                    return;
                }
            }
            if (changed) pcx.notify();
        });
}

// Changes the local routine before asking, so the switch moves at once. On success that value
// simply stands; an rkey not in the list still sends the request.
void Velmora::set_routine_enabled(const std::string& rkey, bool enabled, ui::Context<Velmora>& cx) {
    if (!agent || !client) return;
    if (routines) {
        for (auto& routine : *routines) {
            if (routine.rkey != rkey) continue;
            routine.value.enabled = enabled;
            break;
        }
    }
    cx.notify();
    ask(
        cx,
        [id = *agent, rkey, enabled](const api::Client& c) {
            return c.set_routine_enabled(id, rkey, enabled);
        },
        [](Velmora& pane, api::Result<void> result, ui::Context<Velmora>& pcx) {
            if (result) return;
            pane.fail(std::move(result).error(), pcx);
            // The switch shows the service's value again.
            pane.show(View::Routines, pcx);
        });
}
