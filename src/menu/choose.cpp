// Setting the current agent's permission mode, model and reasoning level from the pane menu.
#include "main/velmora.h"

namespace {

// The other pane of a split, when there is one and it still exists: the host of a secondary
// pane, else the primary's peer.
std::optional<ui::Entity<Velmora>> other_pane(const Velmora& pane) {
    if (pane.host) return pane.host->upgrade();
    return pane.peer;
}

}  // namespace

void Velmora::set_mode(state::Permissions mode, ui::Context<Velmora>& cx) {
    menu.reset();
    cx.notify();
    if (!agent || !client) return;
    const std::string id = *agent;
    auto found = modes.find(id);
    const state::Permissions previous =
        found != modes.end() ? found->second : state::Permissions::Ask;
    // The mode shows at once; a refusal puts the one before back.
    modes[id] = mode;
    ask(
        cx, [id, mode](const api::Client& c) { return c.set_permissions(id, mode); },
        [id, mode, previous](Velmora& pane, api::Result<void> result, ui::Context<Velmora>& pcx) {
            if (!result) {
                pane.modes[id] = previous;
                pcx.notify();
                return pane.fail(std::move(result).error(), pcx);
            }
            if (auto other = other_pane(pane)) {
                other->update(pcx, [&](Velmora& peer, ui::Context<Velmora>& peer_cx) {
                    peer.modes[id] = mode;
                    peer_cx.notify();
                });
            }
        });
}

void Velmora::set_model(const std::optional<api::ModelChoice>& model,
                        const std::optional<std::string>& level, ui::Context<Velmora>& cx) {
    // A level is chosen on the Model page, which stays open for the next choice.
    if (model) {
        menu.reset();
        cx.notify();
    }
    if (!agent || !client) return;
    const std::string id = *agent;
    ask(
        cx, [id, model, level](const api::Client& c) { return c.set_model(id, model, level); },
        [id](Velmora& pane, api::Result<void> result, ui::Context<Velmora>& pcx) {
            if (!result) return pane.fail(std::move(result).error(), pcx);
            if (pane.agent == id) pane.load_picker(pcx);
            if (auto other = other_pane(pane)) {
                other->update(pcx, [&](Velmora& peer, ui::Context<Velmora>& peer_cx) {
                    if (peer.agent == id) peer.load_picker(peer_cx);
                });
            }
        });
}
