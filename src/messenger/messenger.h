#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/messenger.h"
#include "ui/context.h"
#include "ui/element.h"

class Velmora;

// The agents pane beside a pane's thread view: the account's agents with their recent threads.
namespace messenger {

class Messenger {
public:
    // A copy of the pane's client and a weak handle on the pane. The on flag starts as the
    // account's last known one (setting "messenger").
    Messenger(api::Client client, ui::WeakEntity<Velmora> pane);
    static ui::Entity<Messenger> create(ui::App& app, api::Client client,
                                        ui::WeakEntity<Velmora> pane);

    ui::AnyElement render(ui::Window& window, ui::Context<Messenger>& cx);

    std::string account;  // the account's did
    std::vector<api::MessengerRow> rows;
    api::Client client;
    ui::WeakEntity<Velmora> pane;
    std::uint64_t generation = 0;
    bool on = false;
    bool loaded = false;
};

}  // namespace messenger
