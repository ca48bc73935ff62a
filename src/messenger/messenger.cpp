#include "messenger/messenger.h"

#include "preferences/preferences.h"
#include "ui/div.h"

namespace messenger {

Messenger::Messenger(api::Client client_copy, ui::WeakEntity<Velmora> owner)
    : account(client_copy.login().did), client(std::move(client_copy)), pane(std::move(owner)) {
    if (auto saved = preferences::get("messenger"); saved && saved->is_object()) {
        auto it = saved->find(account);
        if (it != saved->end() && it->is_boolean()) on = it->get<bool>();
    }
}

ui::Entity<Messenger> Messenger::create(ui::App& app, api::Client client,
                                        ui::WeakEntity<Velmora> pane) {
    return app.new_entity<Messenger>(
        [&](ui::Context<Messenger>&) { return Messenger(std::move(client), std::move(pane)); });
}

ui::AnyElement Messenger::render(ui::Window&, ui::Context<Messenger>&) {
    return ui::div().id("messenger");
}

}  // namespace messenger
