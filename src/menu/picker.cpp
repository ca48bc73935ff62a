// The current agent's model picker and every agent's permission mode, as the pane loads them.
#include "api/each.h"
#include "main/velmora.h"

// Asks for the picker of the agent open now. The id is copied into the request and comes back with
// the answer, so the callback can tell whether it still fits the pane.
void Velmora::load_picker(ui::Context<Velmora>& cx) {
    if (!agent) return;
    ask(
        cx,
        [id = *agent](const api::Client& c) -> api::Result<std::pair<std::string, api::Picker>> {
            auto json = c.get("ai.velmora.model.picker", {{"agent", id}});
            if (!json) return api::unexpected(std::move(json).error());
            auto read = api::read<api::Picker>(*json);
            if (!read) return api::unexpected(api::Failure(std::move(read).error().text));
            return std::pair{id, std::move(*read)};
        },
        [](Velmora& pane, auto result, ui::Context<Velmora>& pcx) {
            // If agent a is asked for and the user moves to b before the answer, a's picker is
            // dropped. A failed request leaves the present picker as it was.
            if (!result || pane.agent != result->first) return;
            pane.picker = std::move(result->second);
            pcx.notify();
        });
}

void Velmora::load_modes(ui::Context<Velmora>& cx) {
    ask(
        cx,
        [ids = agents](const api::Client& c)
            -> api::Result<std::vector<std::pair<std::string, state::Permissions>>> {
            auto each = api::each(ids, [&](const std::string& id) { return c.permissions(id); });
            // An agent whose mode could not be read is left out; the others still count.
            std::vector<std::pair<std::string, state::Permissions>> modes;
            // each[i] is taken as the answer for ids[i], so the two must keep the same order.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (each[i]) modes.emplace_back(ids[i], *each[i]);
            return modes;
        },
        [](Velmora& pane, auto result, ui::Context<Velmora>& pcx) {
            if (!result) return;
            // Merged one by one: an agent left out above keeps the mode already held for it.
            for (auto& [id, mode] : *result) pane.modes[id] = mode;
            pcx.notify();
        });
}
