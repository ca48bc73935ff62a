#pragma once

#include <map>
#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "api/messenger.h"
#include "ui/entity.h"

class Velmora;

// The main window's root view: the saved sign-ins, the shown pane and the parked ones. What is
// here is what a pane reads of it.
class Desktop {
public:
    accounts::Accounts accounts;  // the saved sign-ins, the base URL and where they come from
    std::optional<api::Update> update;
    std::optional<std::string> last_parked;  // the account key of the last parked pane
    std::map<std::string, ui::Entity<Velmora>> parked;

    // The sign-ins come from the environment: nothing can replace an expired one.
    bool from_environment() const { return accounts.storage == accounts::Storage::Environment; }
};
