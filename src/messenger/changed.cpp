#include "main/velmora.h"

void Velmora::messenger_changed(ui::Context<Velmora>& cx) {
    // A secondary split pane tells its host, whose agents pane it is.
    ui::WeakEntity<Velmora> target = host ? *host : cx.weak_entity();
    cx.App::defer([target](ui::App& app) {
        const std::optional<ui::Entity<Velmora>> pane = target.upgrade();
        if (!pane) return;
        const std::optional<ui::Entity<messenger::Messenger>> agents = pane->read(app).messenger;
        if (!agents || !agents->read(app).on) return;
        agents->update(app, [](messenger::Messenger& m, ui::Context<messenger::Messenger>& mcx) {
            m.refresh(mcx);
        });
    });
}

void Velmora::open_in(const std::string& agent_id, const std::optional<std::string>& rkey,
                      ui::Context<Velmora>& cx) {
    show(View::Threads, cx);
    palette.reset();
    if (agent != agent_id) {
        if (!rkey) {
            choose_agent(agent_id, cx);
            cx.notify();
            return;
        }
        reset_chat(cx);
        agent = agent_id;
        threads.clear();
        picker.reset();
        home.reset();
        // The agent's list, when it arrives, must not open another thread in this one's place.
        open_when_listed = false;
        load_picker(cx);
        load_threads(false, cx);
    }
    if (rkey) open_at(*rkey, false, cx);
    cx.notify();
}
