/*
 * Holds one pane per account and decides which is shown. Panes send an AccountAction to action(),
 * which parks the shown pane, then takes another out of `parked` or makes a blank one. Parked
 * panes are suspended and keyed by DID until resume() hands them a login again. The order is park,
 * show, then connect or resume, because each of these works on `current`; finish() comes last to
 * clear the text selection, set the focus and redraw.
 */
#include "desktop/desktop.h"

#include <cstdlib>

#include "input/editing/offsets.h"
#include "main/velmora.h"
#include "markdown/parsed.h"
#include "preferences/preferences.h"
#include "updater/updater.h"

namespace {

constexpr const char* kNotSaved =
    "Your computer couldn’t save this change. Check your keychain before you quit.";
constexpr const char* kNotRemoved =
    "Signed out here. Your computer couldn’t remove the saved sign-in. Check your keychain "
    "before reopening Desktop.";

// Text counts as valid only when valid_utf8 gives it back unchanged; otherwise the callers ignore
// the variable as if it were not set.
bool valid_text(const char* text) { return input::editing::valid_utf8(text) == text; }

// The "railLabels" setting when it is a boolean; off otherwise.
bool rail_labels_setting() {
    const std::optional<api::Json> value = preferences::get("railLabels");
    return value && value->is_boolean() && value->get<bool>();
}

// VELMORA_AGENT when the session lists it, else the session's first agent.
std::optional<std::string> first_agent(const api::Session& session) {
    if (const char* wanted = std::getenv("VELMORA_AGENT"); wanted && valid_text(wanted)) {
        for (const std::string& agent : session.agents)
            if (agent == wanted) return agent;
    }
    if (session.agents.empty()) return std::nullopt;
    return session.agents.front();
}

// The text selected in rendered Markdown belongs to the pane that was shown.
void reset_selection(ui::App& app) {
    // There is nothing to clear until a Selection has been set as a global.
    if (!app.has_global<markdown::Selection>()) return;
    app.update_global<markdown::Selection>([](markdown::Selection& selection, ui::App&) {
        selection.key.reset();
        selection.dragging = false;
    });
}

}  // namespace

// VELMORA_URL, when valid, replaces the built-in address. Trailing slashes go because saved logins
// are compared with this address after the same trimming; otherwise "host/" and "host" would count
// as two services.
std::string Desktop::base_url() {
    std::string url = VELMORA_DEFAULT_URL;
    if (const char* set = std::getenv("VELMORA_URL"); set && valid_text(set)) url = set;
    return std::string(accounts::without_trailing_slashes(url));
}

// The pane has to exist before connect() and refocus(), which both work on `current`. Without a
// saved login for this address it stays blank.
Desktop Desktop::create(ui::Window& window, ui::Context<Desktop>& cx,
                        std::shared_ptr<platform::Keychain> keychain) {
    Desktop desktop;
    desktop.url = base_url();
    desktop.accounts = keychain ? accounts::Accounts::load(desktop.url, std::move(keychain))
                                : accounts::Accounts::load(desktop.url);
    std::optional<api::Login> reconnect;
    // The first login saved for this address is the one reconnected; logins for other addresses
    // are passed over.
    for (const api::Login& login : desktop.accounts.logins) {
        if (accounts::without_trailing_slashes(login.url) == desktop.url) {
            // Calls go to the address without its trailing "/", as for a fresh sign-in.
            reconnect = login;
            reconnect->url = desktop.url;
            break;
        }
    }
    desktop.current = desktop.pane(desktop.url, window, cx);
    updater::start(desktop, cx);
    if (reconnect) desktop.connect(std::move(*reconnect), cx);
    reset_selection(cx);
    desktop.refocus(window, cx);
    cx.notify();
    // The listener holds a weak handle, so it does not keep the Desktop alive, and it gives lost
    // focus back to whichever pane is current by then.
    desktop.links_.push_back(
        window.on_focus_lost([self = cx.weak_entity()](ui::Window& w, ui::App& app) {
            self.update(app, [&](Desktop& d, ui::Context<Desktop>& dcx) { d.refocus(w, dcx); });
        }));
    return desktop;
}

// Makes a blank pane without showing it. The pane gets only a weak handle to its owner, as the
// Desktop holds the panes and a strong one would close a cycle.
ui::Entity<Velmora> Desktop::pane(std::string address, ui::Window& window,
                                  ui::Context<Desktop>& cx) {
    auto pane = cx.new_entity<Velmora>([&](ui::Context<Velmora>& pcx) {
        Velmora blank = Velmora::blank(pcx);
        blank.base_url = std::move(address);
        blank.owner = cx.weak_entity();
        return blank;
    });
    // The subscription stays while a pane is parked, so action() also hears from panes that are
    // not shown and has to check the emitter.
    cx.subscribe_in(
          pane, window,
          [](Desktop& desktop, ui::Entity<Velmora> emitter, const AccountAction& event,
             ui::Window& w, ui::Context<Desktop>& dcx) { desktop.action(emitter, event, w, dcx); })
        .detach();
    return pane;
}

void Desktop::show(ui::Entity<Velmora> pane, ui::Context<Desktop>&) { current = std::move(pane); }

void Desktop::finish(ui::Window& window, ui::Context<Desktop>& cx) {
    reset_selection(cx);
    refocus(window, cx);
    cx.notify();
}

void Desktop::action(const ui::Entity<Velmora>& emitter, const AccountAction& event,
                     ui::Window& window, ui::Context<Desktop>& cx) {
    const bool shown = current && emitter == *current;
    if (const auto* out = std::get_if<AccountAction::SignedOut>(&event.action)) {
        auto held = parked.find(out->login.did);
        // A parked pane may report a sign-out too, but only if it is still the one held under that
        // DID. Other actions count only from the shown pane.
        if (!shown && (held == parked.end() || !(held->second == emitter))) return;
        return signed_out(emitter, out->login, out->kept, window, cx);
    }
    if (!shown) return;
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, AccountAction::Add>) {
                if (from_environment()) return;
                // Parking comes before show(), as it works on `current` and would otherwise
                // suspend the new pane.
                park(cx);
                show(pane(url, window, cx), cx);
                current->update(
                    cx, [](Velmora& p, ui::Context<Velmora>& pcx) { p.start_sign_in(pcx); });
                finish(window, cx);
            } else if constexpr (std::is_same_v<A, AccountAction::Back>) {
                if (current->read(cx).signed_in) return;
                std::optional<api::Login> target;
                // The way back is looked up before park(), which overwrites `last_parked`; for
                // this pane, not signed in, it becomes empty. Going back needs both a parked pane
                // and a saved login, else a blank pane is shown.
                if (last_parked && parked.count(*last_parked)) {
                    for (const api::Login& login : accounts.here()) {
                        if (login.did == *last_parked) {
                            target = login;
                            break;
                        }
                    }
                }
                park(cx);
                if (target) {
                    auto pane = parked.extract(target->did).mapped();
                    show(std::move(pane), cx);
                    resume(*target, cx);
                } else {
                    show(pane(url, window, cx), cx);
                }
                finish(window, cx);
            } else if constexpr (std::is_same_v<A, AccountAction::Switch>) {
                const std::string& did = a.login.did;
                // The event only names the account; the login used is the saved one for this
                // address, and without one nothing changes.
                std::optional<api::Login> saved;
                for (const api::Login& login : accounts.logins) {
                    if (accounts::without_trailing_slashes(login.url) == url && login.did == did) {
                        saved = login;
                        break;
                    }
                }
                if (!saved) return;
                const Velmora& shown_pane = current->read(cx);
                // Switching to the account already shown does nothing.
                if (shown_pane.signed_in && shown_pane.client &&
                    shown_pane.client->login().did == did) {
                    return;
                }
                park(cx);
                // A parked pane comes back with what it held. An account without one gets a blank
                // pane and loads its session from the start.
                if (parked.count(did)) {
                    show(parked.extract(did).mapped(), cx);
                    resume(*saved, cx);
                } else {
                    show(pane(url, window, cx), cx);
                    connect(*saved, cx);
                }
                finish(window, cx);
            } else if constexpr (std::is_same_v<A, AccountAction::SignedIn>) {
                signed_in(a.session, window, cx);
            } else if constexpr (std::is_same_v<A, AccountAction::ToggleUpdates>) {
                updater::toggle(*this, cx);
            }
        },
        event.action);
}

// Suspends the shown pane and its peer, then files it under its DID. A pane that is not signed in
// or has no client is not filed, so it is let go once show() replaces `current`.
void Desktop::park(ui::Context<Desktop>& cx) {
    const ui::Entity<Velmora> shown = *current;
    const std::optional<std::string> did =
        shown.update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) -> std::optional<std::string> {
            p.follow_task.reset();
            if (!p.signed_in) return std::nullopt;
            p.suspend(pcx);
            if (p.peer)
                p.peer->update(pcx, [](Velmora& peer, ui::Context<Velmora>& peer_cx) {
                    peer.suspend(peer_cx);
                });
            if (!p.client) return std::nullopt;
            return p.client->login().did;
        });
    // Set even when empty, so Back never leads to an account parked earlier than the last one.
    last_parked = did;
    if (did) parked.insert_or_assign(*did, shown);
}

void Desktop::connect(api::Login login, ui::Context<Desktop>& cx) {
    current->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
        p.client.emplace(std::move(login));
        p.load_session(pcx);
    });
}

// A failed save only sets the notice; the sign-in goes on for this session.
void Desktop::remember(const api::Login& login) {
    last_parked.reset();
    if (!accounts.select(login)) notice = kNotSaved;
}

// Wakes the pane that park() suspended, so show() must already have made it current. The pane and
// its peer both get the login, which may be newer than the one they were parked with.
void Desktop::resume(const api::Login& login, ui::Context<Desktop>& cx) {
    last_parked.reset();
    if (!accounts.select(login)) notice = kNotSaved;
    current->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
        p.resume(login, pcx);
        // Read again, as the setting may have changed while the pane was parked.
        p.rail_labels = rail_labels_setting();
        if (p.peer)
            p.peer->update(pcx, [&](Velmora& peer, ui::Context<Velmora>& peer_cx) {
                peer.resume(login, peer_cx);
            });
        p.watch_approvals(pcx);
    });
}

void Desktop::refocus(ui::Window& window, ui::Context<Desktop>& cx) {
    if (!current) return;
    window.focus(current->read(cx).focus);
}

// Completes the client's login with the DID and handle the session reports; an empty handle keeps
// the old one. Then it either brings back the account's parked pane or fills the shown one from
// the session.
void Desktop::signed_in(const api::Session& session, ui::Window& window, ui::Context<Desktop>& cx) {
    const Velmora& shown = current->read(cx);
    if (!shown.client) return;
    api::Login login = shown.client->login();
    login.did = session.did;
    if (!session.handle.empty()) login.handle = session.handle;
    // Made before show() can replace `current`, since `shown` refers to the pane being replaced.
    const api::Client client = shown.client->with_login(login);

    // Signing in to a parked account brings its pane back in place of the one used to sign in, so
    // an account does not end up with two panes.
    if (parked.count(session.did)) {
        show(parked.extract(session.did).mapped(), cx);
        resume(login, cx);
    } else {
        remember(login);
        current->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.signed_in = true;
            p.account_handle = login.handle;
            p.client = client;
            p.connecting = false;
            p.offline = false;
            p.rail_labels = rail_labels_setting();
            p.agent = first_agent(session);
            p.agents = session.agents;
            p.handles = session.agent_handles;
            p.labels = session.agent_labels;
            p.watch_approvals(pcx);
            p.load_modes(pcx);
            p.load_picker(pcx);
            p.load_threads(true, pcx);
        });
    }
    // Runs after the pane is set up, whichever way it came. The entry is moved out and erased, so
    // the work is handed back once.
    if (auto held = kept.find(session.did); held != kept.end()) {
        workspace::Workspace handed = std::move(held->second);
        kept.erase(held);
        current->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.restore_workspace(std::move(handed), pcx);
        });
    }
    check_update(cx);
    load_faces(cx);
    finish(window, cx);
}

void Desktop::signed_out(const ui::Entity<Velmora>& emitter, const api::Login& login,
                         std::optional<workspace::Workspace> handed, ui::Window& window,
                         ui::Context<Desktop>& cx) {
    const ui::Entity<Velmora> keep_alive = emitter;  // the map may hold its last handle
    parked.erase(login.did);
    faces.erase(login.did);
    // An expired sign-in hands its unsent work over; signing out on purpose leaves none.
    if (handed)
        kept.insert_or_assign(login.did, std::move(*handed));
    else
        kept.erase(login.did);
    // The file is saved only if a login was removed, so a sign-out that changes nothing cannot
    // raise the notice.
    if (accounts.forget(login) > 0 && !accounts.save()) notice = kNotRemoved;

    // When a parked pane signs out, the shown pane and its focus stay as they are.
    if (!(current && emitter == *current)) {
        cx.notify();
        return;
    }
    // The sign-in state moves from the old pane to the blank one that replaces it; otherwise what
    // it had to show would go with the old pane.
    SignIn state = current->update(cx, [](Velmora& p, ui::Context<Velmora>&) {
        return std::exchange(p.sign_in, SignIn{SignIn::Idle{}});
    });
    show(pane(url, window, cx), cx);
    current->update(cx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
        p.sign_in = std::move(state);
        pcx.notify();
    });
    finish(window, cx);
}
