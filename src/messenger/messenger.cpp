/*
 * Keeps the list of agents in step with the server and remembers which incoming messages were
 * read. polling calls refresh, which fetches in the background and hands the answer to set; set
 * stores the rows, marks those on screen as read and starts loading pictures and threads. Read
 * state is one text per agent, made by marker, compared by unread and saved in the preferences by
 * account. The owning Velmora is held weakly: its changes lead to mark, and go sends it the agent
 * and thread to open.
 */
#include "messenger/messenger.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "api/white_space.h"
#include "main/velmora.h"
#include "platform/text/case.h"
#include "preferences/preferences.h"
#include "ui/window.h"

namespace messenger {

namespace {

constexpr auto kPollEvery = std::chrono::seconds(5);
constexpr std::size_t kPrefetched = 8;

// Stands for the user being at the application: without an active window, polling skips its fetch
// and mark records nothing as read.
bool any_window_active(ui::App& app) {
    for (ui::Window* window : app.windows())
        if (window->is_active()) return true;
    return false;
}

// The saved read markers of the account: an object whose values are all texts, else none.
std::optional<std::map<std::string, std::string>> saved_markers(const std::string& account) {
    const std::optional<api::Json> all = preferences::get("messengerRead");
    if (!all || !all->is_object()) return std::nullopt;
    auto entry = all->find(account);
    if (entry == all->end() || !entry->is_object()) return std::nullopt;
    std::map<std::string, std::string> markers;
    for (const auto& [agent, value] : entry->items()) {
        // One value that is not a text discards the whole object. None differs from an empty map:
        // with none, unread reports nothing and set may seed the markers, while an empty map makes
        // each row that has a marker unread.
        if (!value.is_string()) return std::nullopt;
        markers[agent] = value.get<std::string>();
    }
    return markers;
}

api::Json as_json(const std::map<std::string, std::string>& markers) {
    api::Json object = api::Json::object();
    for (const auto& [agent, value] : markers) object[agent] = value;
    return object;
}

ui::Task<void> polling(ui::WeakEntity<Messenger> self, ui::AsyncApp app) {
    self.update(app, [](Messenger& m, ui::Context<Messenger>& cx) { m.refresh(cx); });
    for (;;) {
        co_await app.timer(kPollEvery);
        const bool alive = self.update(app, [](Messenger& m, ui::Context<Messenger>& cx) {
            if (!any_window_active(cx)) return;
            const std::optional<ui::Entity<Velmora>> owner = m.pane.upgrade();
            if (!owner || owner->read(cx).suspended) return;
            m.refresh(cx);
        });
        // update gives false once the Messenger is gone, which ends the loop. A round skipped by
        // the early returns above still counts as alive.
        if (!alive) co_return;
    }
}

}  // namespace

// Thread t1 with incoming m9 gives "t1/m9", so a change in either part makes a new marker. A row
// lacking one of them has no marker and is never unread.
std::optional<std::string> marker(const api::MessengerRow& row) {
    if (!row.thread || !row.incoming) return std::nullopt;
    return *row.thread + "/" + *row.incoming;
}

// account reads client_copy before client moves from it. Members are initialised in the order the
// class declares them, not the order written here, so account must stay declared ahead of client.
Messenger::Messenger(api::Client client_copy, ui::WeakEntity<Velmora> owner,
                     ui::Entity<input::TextInput> box)
    : account(client_copy.login().did),
      client(std::move(client_copy)),
      pane(std::move(owner)),
      search(std::move(box)) {}

ui::Entity<Messenger> Messenger::create(ui::App& app, api::Client client,
                                        ui::WeakEntity<Velmora> pane) {
    return app.new_entity<Messenger>([&](ui::Context<Messenger>& cx) {
        auto box = input::TextInput::create(cx, "Search");
        box.update(cx, [](input::TextInput& input, ui::Context<input::TextInput>&) {
            input.single_line = true;
        });
        // m is a local that is returned at the end, so the callbacks below use the Messenger they
        // are handed and must not capture m.
        Messenger m(std::move(client), pane, box);
        m.links_.push_back(
            cx.subscribe(box, [](Messenger&, ui::Entity<input::TextInput>, const input::Changed&,
                                 ui::Context<Messenger>& mcx) { mcx.notify(); }));
        m.links_.push_back(
            cx.subscribe(box, [](Messenger& self, ui::Entity<input::TextInput>,
                                 const input::Submitted&, ui::Context<Messenger>& mcx) {
                std::vector<api::MessengerRow> matching = self.shown(mcx);
                if (!matching.empty()) self.go(matching.front().name, matching.front().thread, mcx);
            }));
        if (std::optional<ui::Entity<Velmora>> owner = pane.upgrade()) {
            // Runs when the owner notifies, so a thread opened there is marked as read without
            // waiting for the next poll.
            m.links_.push_back(cx.observe(
                *owner, [](Messenger& self, ui::Entity<Velmora>, ui::Context<Messenger>& mcx) {
                    self.mark(mcx);
                    mcx.notify();
                }));
        }
        m.poll = cx.spawn(polling);
        if (auto saved = preferences::get("messenger"); saved && saved->is_object()) {
            auto it = saved->find(m.account);
            if (it != saved->end() && it->is_boolean()) m.on = it->get<bool>();
        }
        m.read = saved_markers(m.account);
        return m;
    });
}

void Messenger::refresh(ui::Context<Messenger>& cx) {
    // Numbers the request so that only the newest may answer: if 5 starts while 4 is under way,
    // set drops the answer to 4 even when it arrives last.
    const std::uint64_t asked = ++generation;
    auto fetched = cx.background_executor().spawn([copy = client]() -> api::Result<api::Messenger> {
        api::Result<api::Json> answer = copy.get("ai.velmora.messenger.get");
        if (!answer) return api::unexpected(std::move(answer).error());
        auto decoded = api::read<api::Messenger>(*answer);
        if (!decoded) return api::unexpected(api::Failure(decoded.error().text));
        return std::move(*decoded);
    });
    cx.spawn([fetched = std::move(fetched), asked](ui::WeakEntity<Messenger> self,
                                                   ui::AsyncApp app) mutable -> ui::Task<void> {
          api::Result<api::Messenger> answer = co_await fetched;
          self.update(app, [&](Messenger& m, ui::Context<Messenger>& mcx) {
              m.set(std::move(answer), asked, mcx);
          });
      }).detach();
}

void Messenger::set(api::Result<api::Messenger> answer, std::uint64_t asked,
                    ui::Context<Messenger>& cx) {
    if (!answer || asked != generation) return;
    const bool was_loaded = std::exchange(loaded, true);
    // Saved and passed to the owner only when the setting changes; doing it on each poll would
    // keep overriding sidebar_shown.
    if (answer->on != on) {
        on = answer->on;
        save("messenger", on, cx);
        if (std::optional<ui::Entity<Velmora>> owner = pane.upgrade()) {
            owner->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
                // Switching the agents pane on hides the thread list beside the rail.
                p.sidebar_shown = !on;
                pcx.notify();
            });
        }
    }
    if (answer->rows == rows) return;
    rows = std::move(answer->rows);
    // With no markers yet, what is already there counts as read, so the pane does not start with
    // everything unread. A row without a marker gets no entry, and its first incoming message will
    // show as unread.
    if (!read && on) {
        std::map<std::string, std::string> seeded;
        for (const auto& r : rows) {
            if (auto m = marker(r)) seeded[r.name] = *m;
        }
        read = seeded;
        save("messengerRead", as_json(seeded), cx);
    }
    mark(cx);
    load_pictures(cx);
    if (!was_loaded) {
        std::vector<ThreadKey> pairs;
        // Looks at the first 8 rows, not for 8 threads: if 3 of them have no thread, 5 pairs are
        // prefetched.
        for (std::size_t i = 0; i < rows.size() && i < kPrefetched; ++i) {
            if (rows[i].thread) pairs.emplace_back(rows[i].name, *rows[i].thread);
        }
        prefetch.reset();
        if (std::optional<ui::Entity<Velmora>> owner = pane.upgrade()) {
            prefetch = owner->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
                return p.prefetch(std::move(pairs), pcx);
            });
        }
    }
    cx.notify();
}

void Messenger::mark(ui::Context<Messenger>& cx) {
    if (!any_window_active(cx)) return;
    const std::optional<ui::Entity<Velmora>> owner = pane.upgrade();
    if (!owner) return;
    std::vector<std::pair<std::string, std::string>> open;
    const Velmora& p = owner->read(cx);
    if (p.page == View::Threads) {
        if (p.agent && p.thread) open.emplace_back(*p.agent, *p.thread);
        if (p.split_open && p.peer) {
            const Velmora& peer = p.peer->read(cx);
            if (peer.agent && peer.thread) open.emplace_back(*peer.agent, *peer.thread);
        }
    }
    if (!read) return;
    bool changed = false;
    for (const auto& r : rows) {
        const std::optional<std::string> m = marker(r);
        if (!m) continue;
        const bool is_open = std::any_of(open.begin(), open.end(), [&](const auto& pair) {
            return pair.first == r.name && pair.second == *r.thread;
        });
        if (!is_open) continue;
        // An agent without an entry gets one, and a differing marker is replaced; both set
        // changed. An equal marker does not, which spares a save on the many calls that find
        // nothing new.
        auto [it, added] = read->try_emplace(r.name, *m);
        if (!added && it->second != *m) {
            it->second = *m;
            changed = true;
        }
        changed = changed || added;
    }
    if (changed) save("messengerRead", as_json(*read), cx);
}

// Case and outer white space do not matter: " Bo " finds a label "Bob" or a handle containing
// "bo". The order of rows is kept, which decides what Enter in the search box opens.
std::vector<api::MessengerRow> Messenger::shown(const ui::App& app) const {
    const std::string query = platform::to_lower(api::trim_white(search.read(app).text()));
    if (query.empty()) return rows;
    std::vector<api::MessengerRow> out;
    for (const auto& r : rows) {
        if (platform::to_lower(r.label).find(query) != std::string::npos ||
            platform::to_lower(r.handle).find(query) != std::string::npos)
            out.push_back(r);
    }
    return out;
}

bool Messenger::unread(const api::MessengerRow& row) const {
    if (!read) return false;
    const std::optional<std::string> m = marker(row);
    if (!m) return false;
    auto it = read->find(row.name);
    // With "t1/m8" stored, a row at "t1/m9" is unread until mark stores the new text; an agent
    // with no entry is unread as well.
    return it == read->end() || it->second != *m;
}

void Messenger::go(std::string agent, std::optional<std::string> thread,
                   ui::Context<Messenger>& cx) {
    // Deferred so that open_in runs after the current update instead of inside it. The arguments
    // are moved into the callback because it outlives this call.
    cx.defer([agent = std::move(agent), thread = std::move(thread)](Messenger& m,
                                                                    ui::Context<Messenger>& mcx) {
        if (std::optional<ui::Entity<Velmora>> owner = m.pane.upgrade()) {
            owner->update(
                mcx, [&](Velmora& p, ui::Context<Velmora>& pcx) { p.open_in(agent, thread, pcx); });
        }
    });
}

}  // namespace messenger
