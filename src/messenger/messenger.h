#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "api/json.h"
#include "api/messenger.h"
#include "api/result.h"
#include "bluesky/pictures/pictures.h"
#include "input/text_input.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/element.h"
#include "ui/subscription.h"
#include "ui/task.h"
#include "ui/tooltip.h"

class Velmora;

// The agents pane beside a pane's thread view: the account's agents with their recent threads,
// unread markers and avatars, and a search box. It polls the service every 5 s while a window of
// the program is active and its pane is shown.
namespace messenger {

// What the owning pane shows: its current agent, with the open thread on the Threads page.
using Open = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A row's read marker, "{thread}/{incoming}": only a row with both has one.
std::optional<std::string> marker(const api::MessengerRow& row);

// The settings entry `key` of `account` set to `value`, unless a save asked for later (a higher
// `order`) has already been written: saves may run in any order, the newest state stays.
void write_setting(const std::string& key, const std::string& account, const api::Json& value,
                   std::uint64_t order);

// A hover hint holding one short text, its view made when it shows.

class Messenger {
public:
    // A copy of the pane's client, kept for the pane's whole life, and a weak handle on the pane.
    static ui::Entity<Messenger> create(ui::App& app, api::Client client,
                                        ui::WeakEntity<Velmora> pane);

    ui::AnyElement render(ui::Window& window, ui::Context<Messenger>& cx);

    // One fetch of the service's rows in the background; only the newest one is applied.
    void refresh(ui::Context<Messenger>& cx);
    void set(api::Result<api::Messenger> answer, std::uint64_t asked, ui::Context<Messenger>& cx);
    // The threads open in the pane (and its split peer) on the Threads page become read.
    void mark(ui::Context<Messenger>& cx);
    // This account's entry of a settings key, written in the background.
    void save(std::string key, api::Json value, ui::Context<Messenger>& cx);
    // The rows whose label or handle holds the search text, in row order.
    std::vector<api::MessengerRow> shown(const ui::App& app) const;
    // Opens the agent, and the thread when given, in the pane after the current update.
    void go(std::string agent, std::optional<std::string> thread, ui::Context<Messenger>& cx);
    void load_pictures(ui::Context<Messenger>& cx);
    bool unread(const api::MessengerRow& row) const;
    // One agent of the list, with its recent threads when expanded.
    ui::AnyElement row(api::MessengerRow row, const Open& open, const Theme& theme,
                       ui::Window& window, ui::Context<Messenger>& cx);

    std::string account;  // the account's did: its key in "messenger" and "messengerRead"
    std::vector<api::MessengerRow> rows;
    api::Client client;
    ui::Task<void> poll;
    std::optional<ui::Task<void>> prefetch;
    ui::WeakEntity<Velmora> pane;
    // One entry per avatar path asked for: none while it loads, and when it failed.
    std::map<std::string, std::optional<bluesky::pictures::Picture>> pictures;
    ui::Entity<input::TextInput> search;
    std::set<std::string> expanded;
    std::optional<std::map<std::string, std::string>> read;  // agent name to read marker
    std::uint64_t generation = 0;
    bool on = false;
    bool loaded = false;

private:
    Messenger(api::Client client, ui::WeakEntity<Velmora> pane,
              ui::Entity<input::TextInput> search);
    std::vector<ui::Subscription> links_;
};

}  // namespace messenger
