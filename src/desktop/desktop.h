#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "api/account.h"
#include "api/login.h"
#include "api/messenger.h"
#include "bluesky/pictures/pictures.h"
#include "platform/keychain/keychain.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/window.h"
#include "workspace/workspace.h"

class Velmora;
struct AccountAction;

// Where the service keeps the avatar of `did`: base, "/avatar/", and the did with every
// character a path segment may not hold percent-encoded.
std::string avatar_address(std::string_view base, std::string_view did);

// The main window's root view. It owns the saved sign-ins and the account panes: one shown, the
// other signed-in ones parked so that switching back is instant. Panes only emit AccountActions;
// creating, parking, resuming and dropping panes happens here alone.
class Desktop {
public:
    // The root view of the main window: the saved sign-ins of this run's service address, a first
    // pane, connected when a sign-in for the address was saved. The sign-ins come from `keychain`
    // when one is given, else from the user's keychain (or the environment).
    static Desktop create(ui::Window& window, ui::Context<Desktop>& cx,
                          std::shared_ptr<platform::Keychain> keychain = nullptr);

    // VELMORA_URL when set and valid UTF-8, else the built-in address; trailing "/" removed.
    static std::string base_url();

    accounts::Accounts accounts;
    std::string url;                         // the service address, without trailing "/"
    std::optional<std::string> last_parked;  // the did the latest park kept: Back's target
    std::optional<api::Update> update;
    std::optional<ui::Entity<Velmora>> current;  // the shown pane; always set once built
    std::map<std::string, ui::Entity<Velmora>> parked;
    // Account avatars by did; an entry without a picture is being fetched or has none.
    std::map<std::string, std::optional<bluesky::pictures::Picture>> faces;
    std::optional<std::string> notice;
    // The drafts and unsent messages of accounts whose sign-in ran out, by did, until the
    // account signs in again.
    std::map<std::string, workspace::Workspace> kept;

    // The sign-ins come from the environment: nothing can replace an expired one.
    bool from_environment() const { return accounts.storage == accounts::Storage::Environment; }

    // A new pane on `address`, owned by this view and heard by it.
    ui::Entity<Velmora> pane(std::string address, ui::Window& window, ui::Context<Desktop>& cx);
    // What a pane asked for.
    void action(const ui::Entity<Velmora>& emitter, const AccountAction& event, ui::Window& window,
                ui::Context<Desktop>& cx);
    void park(ui::Context<Desktop>& cx);
    void resume(const api::Login& login, ui::Context<Desktop>& cx);
    void connect(api::Login login, ui::Context<Desktop>& cx);
    void remember(const api::Login& login);
    // Keyboard focus to the shown pane: its composer when it has one on screen.
    void refocus(ui::Window& window, ui::Context<Desktop>& cx);

    // The update offer from the service's notice, checked in the background.
    void check_update(ui::Context<Desktop>& cx);
    // Fetches, in the background, the avatar of each saved sign-in not fetched yet.
    void load_faces(ui::Context<Desktop>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<Desktop>& cx);
    // The round avatar of `login` at `size` design pixels: its picture, else its first letter.
    ui::AnyElement face(const api::Login& login, const Theme& theme, float size) const;

private:
    void finish(ui::Window& window, ui::Context<Desktop>& cx);
    void show(ui::Entity<Velmora> pane, ui::Context<Desktop>& cx);
    void signed_in(const api::Session& session, ui::Window& window, ui::Context<Desktop>& cx);
    void signed_out(const ui::Entity<Velmora>& emitter, const api::Login& login,
                    std::optional<workspace::Workspace> kept, ui::Window& window,
                    ui::Context<Desktop>& cx);

    std::vector<ui::Subscription> links_;
};
