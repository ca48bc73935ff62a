#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/client.h"
#include "api/device_login.h"
#include "api/records.h"
#include "bluesky/bluesky.h"
#include "chat/log.h"
#include "find/find.h"
#include "inbox/inbox.h"
#include "input/text_input.h"
#include "kiln/kiln.h"
#include "markdown/parsed.h"
#include "messenger/messenger.h"
#include "palette/open.h"
#include "state/activity.h"
#include "state/following.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/notifications.h"
#include "ui/task.h"
#include "voice/voice.h"
#include "workspace/workspace.h"

class Desktop;

// A pane's page.
enum class View : std::uint8_t { Home, Threads, Inbox, Memory, Routines, Bluesky };

// The device sign-in shown while a pane has no client.
struct SignIn {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    struct Waiting {
        api::LoginStart start;  // its code is shown; its link can be opened again
        bool operator==(const Waiting&) const = default;
    };
    struct Message {
        std::string text;
        bool operator==(const Message&) const = default;
    };

    std::variant<Idle, Starting, Waiting, Message> now;

    bool operator==(const SignIn&) const = default;
};

// What a pane tells the root view that owns it.
struct AccountAction {
    struct Add {};
    struct Back {};
    struct Switch {
        api::Login login;
    };
    struct SignedIn {
        api::Session session;
    };
    struct SignedOut {
        api::Login login;
        // The account's unsent messages and drafts when the sign-in ran out: the root view keeps
        // them for the pane in which the account signs in again.
        std::optional<workspace::Workspace> kept;
    };
    struct ToggleUpdates {};

    std::variant<Add, Back, Switch, SignedIn, SignedOut, ToggleUpdates> action;
};

// Which pane menu is open, and its page.
struct PaneMenu {
    enum class Which : std::uint8_t { Agent, Composer };
    enum class Page : std::uint8_t { Main, Model, Permissions };
    Which which = Which::Agent;
    Page page = Page::Main;
    bool operator==(const PaneMenu&) const = default;
};

// An (agent id, thread rkey) pair: the key of fetched thread items.
using ThreadKey = std::pair<std::string, std::string>;

// The account pane: one signed-in (or signing-in) account. Its operations live in the files of
// the features that own them; every service call goes through a copy of `client` off the UI
// thread, and its answer is applied only while the counters it captured still hold.
class Velmora {
public:
    static Velmora blank(ui::Context<Velmora>& cx);
    Velmora(ui::Entity<input::TextInput> composer, bluesky::Bluesky bluesky);

    // Pane state.
    std::optional<ui::WeakEntity<Desktop>> owner;
    std::optional<ui::WeakEntity<Velmora>> host;  // set on a secondary split pane
    std::optional<ui::Entity<Velmora>> peer;      // the secondary pane while the split is open
    workspace::Workspace workspace;
    std::optional<api::Waiting> waiting;
    std::optional<palette::Open> palette;
    std::optional<find::Find> find;
    std::vector<workspace::Picture> attachments;
    voice::Voice voice;
    std::map<std::string, state::Permissions> modes;
    std::optional<api::Picker> picker;
    std::map<ThreadKey, std::vector<api::Turn>> turns_cache;
    std::map<std::string, std::vector<api::ThreadInfo>> threads_cache;
    std::optional<std::string> early_agent;
    std::optional<api::Json> launch;
    std::optional<ui::Task<void>> prefetch_task;
    std::string base_url;
    std::optional<api::Client> client;
    SignIn sign_in;
    std::string account_handle;
    std::vector<std::string> agents;
    std::optional<std::string> agent;
    std::optional<ui::Entity<messenger::Messenger>> messenger;
    std::map<std::string, std::string> handles;
    std::map<std::string, std::string> labels;
    std::vector<api::ThreadInfo> threads;
    std::optional<std::string> thread;
    std::vector<api::Turn> turns;
    kiln::Kiln kiln;
    state::Following following;
    std::optional<std::string> notice;
    ui::Entity<input::TextInput> composer;
    chat::Log log;
    std::optional<ui::Entity<chat::ChatLog>> chat_log;
    markdown::Parsed parsed;
    ui::FocusHandle focus;
    std::optional<ui::Task<void>> follow_task;
    std::optional<std::vector<api::MemoryBlock>> memory;
    std::optional<std::vector<api::Routine>> routines;
    std::optional<api::Home> home;
    inbox::Inbox inbox;
    std::map<std::string, state::Activity> activity;
    std::optional<std::string> copied;
    std::optional<ui::Task<void>> copied_task;
    std::set<std::uint64_t> open_folds;
    std::set<std::pair<std::uint64_t, std::uint64_t>> open_outputs;
    std::set<std::uint64_t> expanded;
    bluesky::Bluesky bluesky;

    // Counters that make late answers harmless.
    std::uint64_t stamp = 0;  // raised by each sign-out
    std::uint64_t history_generation = 0;
    std::uint64_t list_generation = 0;
    std::uint64_t arrival_baseline = 0;
    std::uint64_t key_token = 0;

    bool composer_has_text = false;
    bool composer_empty = true;
    std::optional<PaneMenu> menu;
    bool signed_in = false;
    bool suspended = false;
    bool split_open = false;
    bool offline = false;
    bool open_when_listed = false;
    bool sidebar_shown = true;
    bool rail_labels = false;
    bool sidebar_expanded = false;
    bool account_menu = false;
    bool connecting = false;
    View previous_page = View::Threads;
    View page = View::Threads;

    // The owning root view, for reading; none when it is not set or gone.
    const Desktop* desktop(const ui::App& app) const;
    // The composer's text changed: its two flags follow it, redrawn only when one changed.
    void composer_changed(const std::string& text, ui::Context<Velmora>& cx);

    // Session load and device sign-in.
    void load_session(ui::Context<Velmora>& cx);
    void start_sign_in(ui::Context<Velmora>& cx);

    // Failure routing and sign-out.
    void fail(api::Failure failure, ui::Context<Velmora>& cx);
    void sign_out(ui::Context<Velmora>& cx);
    // Takes back the unsent messages and drafts the account left when its sign-in ran out.
    void restore_workspace(workspace::Workspace kept, ui::Context<Velmora>& cx);

    // Parking while another account is shown, and showing the pane again with its sign-in.
    void suspend(ui::Context<Velmora>& cx);
    void resume(const api::Login& login, ui::Context<Velmora>& cx);

    // Pages, agents and lists.
    void show(View view, ui::Context<Velmora>& cx);
    void choose_agent(std::string id, ui::Context<Velmora>& cx);
    void load_threads(bool open_first_thread, ui::Context<Velmora>& cx);
    void listed(ui::Context<Velmora>& cx);
    std::optional<ui::Task<void>> prefetch(std::vector<ThreadKey> pairs, ui::Context<Velmora>& cx);
    void open_first(ui::Context<Velmora>& cx);
    void watch_approvals(ui::Context<Velmora>& cx);
    markdown::Copier copier(ui::Context<Velmora>& cx);
    void copy(const std::string& key, const std::string& text, ui::Context<Velmora>& cx);
    void stop(ui::Context<Velmora>& cx);
    void quick_ask(ui::Context<Velmora>& cx);
    void open_web(const std::string& path, ui::Context<Velmora>& cx);
    void focus_peer(ui::Window& window, ui::Context<Velmora>& cx);

    // The request runner: `work(const api::Client&)` runs off the UI thread with a copy of the
    // client; `done(Velmora&, result, cx)` runs on the UI thread while the account stamp holds.
    template <class Work, class Done>
    void ask(ui::Context<Velmora>& cx, Work work, Done done);
    // A page's data: `work(const api::Client&, const std::string& agent)`, `store(Velmora&, T)`;
    // applied only while the same agent and page are shown.
    template <class Work, class Store>
    void load_page(ui::Context<Velmora>& cx, Work work, Store store);
    void refresh_states(ui::Context<Velmora>& cx);
    void set_routine_enabled(const std::string& rkey, bool enabled, ui::Context<Velmora>& cx);

    // What the pane core calls of the thread view, the menus, the inbox and the Bluesky page.
    void reset_chat(ui::Context<Velmora>& cx);
    void open_at(const std::string& rkey, bool skip_restore, ui::Context<Velmora>& cx);
    void read_history(bool opening, ui::Context<Velmora>& cx);
    void load_picker(ui::Context<Velmora>& cx);
    void load_modes(ui::Context<Velmora>& cx);
    void refresh_approvals(ui::Context<Velmora>& cx);
    void dismiss_approvals(ui::Context<Velmora>& cx);
    // The system notification of an approval that arrived while the program runs.
    void notify_approval(const api::Approval& approval, ui::Context<Velmora>& cx);
    // Answers a listed approval: allowed, denied, or allowed from now on; one answer at a time.
    void answer(const api::Approval& approval, bool allowed, bool always, ui::Context<Velmora>& cx);
    // A response to one of the pane's approval notifications: its action answers the approval;
    // a click on the notification itself brings `window` forward on the approval's thread.
    void notification_response(const ui::NotificationResponse& response, ui::Window& window,
                               ui::Context<Velmora>& cx);
    // The Threads page with `agent` current and, when given, that thread open.
    void open_in(const std::string& agent_id, const std::optional<std::string>& rkey,
                 ui::Context<Velmora>& cx);
    void sync_inbox(ui::Context<Velmora>& cx);
    // One approval's card: its question, details and answer buttons; on the Inbox page it also
    // names the agent and offers its thread.
    ui::AnyElement approval_card(const api::Approval& approval, bool on_inbox_page,
                                 const Theme& theme, ui::Context<Velmora>& cx);
    // The Inbox page: a card per waiting approval.
    ui::AnyElement render_inbox(const Theme& theme, ui::Context<Velmora>& cx);
    void messenger_changed(ui::Context<Velmora>& cx);
    // The Bluesky page: a tab chosen and its first page loaded, one page fetched (a further
    // one with a cursor), an action sent (emptying `sent_from` when the service takes it), a post
    // or reply of the inputs' text, and a like, unlike, repost or unrepost.
    void bluesky_open(bool notifications, ui::Context<Velmora>& cx);
    void bluesky_load(std::optional<std::string> cursor, ui::Context<Velmora>& cx);
    void bluesky_act(api::Json body, std::optional<ui::Entity<input::TextInput>> sent_from,
                     ui::Context<Velmora>& cx);
    void bluesky_post(bool reply, ui::Context<Velmora>& cx);
    void bluesky_toggle(const std::string& action, const std::string& uri, const std::string& cid,
                        ui::Context<Velmora>& cx);
    // Replying to a post: the reply box goes under it, the reply input takes the keyboard.
    void bluesky_reply(bluesky::ReplyTo target, ui::Window& window, ui::Context<Velmora>& cx);
    // The page, its composer box, a post card with its avatar and action bar, a notification.
    ui::AnyElement render_bluesky(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement bluesky_box(bool reply, const Theme& theme, ui::Window& window,
                               ui::Context<Velmora>& cx);
    ui::AnyElement bluesky_row(std::size_t i, const bluesky::Post& post, const Theme& theme,
                               ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement bluesky_avatar(const bluesky::Author& author, const Theme& theme,
                                  float size) const;
    ui::AnyElement bluesky_actions(std::size_t i, const bluesky::Post& post, const Theme& theme,
                                   ui::Context<Velmora>& cx);
    ui::AnyElement bluesky_notice(std::size_t i, const bluesky::Notice& notice, const Theme& theme,
                                  ui::Window& window, ui::Context<Velmora>& cx);
    // A received Bluesky page: its pictures are queued, the memory cache trimmed, the disk cache
    // opened and loads started; `load_pictures` starts queued loads while fewer than six run.
    void bluesky_pictures(const bluesky::Feed& page, ui::Context<Velmora>& cx);
    void load_pictures(ui::Context<Velmora>& cx);
    // Closes the palette and gives the keyboard focus back to the composer.
    void close_palette(ui::Context<Velmora>& cx);

    // The composer's conversation: none off the Home and Threads pages or without an agent.
    std::optional<workspace::Address> destination() const;
    // Keeps the composer's content with the conversation it was written for, and shows the
    // draft of the one it writes to now.
    void bind_draft(ui::Window& window, ui::Context<Velmora>& cx);
    // A fresh new thread of the current agent on the Threads page, the caret in the composer.
    void new_thread(ui::Window& window, ui::Context<Velmora>& cx);

    // The split view, the header's split control, and the Threads page with its thread list
    // (or the palette where the list has no room).
    void toggle_split(ui::Window& window, ui::Context<Velmora>& cx);
    void hide_split(ui::Window& window, ui::Context<Velmora>& cx);
    void split_control(ui::Window& window, ui::Context<Velmora>& cx);
    void show_threads(bool toggle, ui::Window& window, ui::Context<Velmora>& cx);
    // The rail's labels on or off, remembered in the settings.
    void toggle_labels(ui::Window& window, ui::Context<Velmora>& cx);
    // The navigation rail of a primary pane, and its account menu while open.
    ui::AnyElement render_rail(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement account_menu_panel(const Theme& theme, ui::Window& window,
                                      ui::Context<Velmora>& cx);
    // The thread list beside the Threads page.
    ui::AnyElement render_sidebar(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    // The Home, Memory and Routines pages, the scrolling body they share (at most 640 wide),
    // and the note a page shows while its data loads.
    ui::AnyElement render_home(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement render_memory(const Theme& theme);
    ui::AnyElement render_routines(const Theme& theme, ui::Context<Velmora>& cx);
    static ui::AnyElement page_body(ui::ElementId id, ui::AnyElement content);
    static ui::AnyElement loading_note(const Theme& theme);
    // An idea of the Home page: its thread when it names one, else its text in the composer.
    void use_idea(const api::Idea& idea, ui::Window& window, ui::Context<Velmora>& cx);
    // The find bar of the open thread.
    void start_find(ui::Window& window, ui::Context<Velmora>& cx,
                    std::optional<std::string> query = std::nullopt);
    void step_find(int delta, ui::Context<Velmora>& cx);
    void close_find(ui::Window& window, ui::Context<Velmora>& cx);
    // The current match in view: its routine opened, the list scrolled to it and kept there.
    void reveal_find();
    ui::AnyElement render_find(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    // Opens the command palette, or closes it when it is open.
    void open_palette(ui::Window& window, ui::Context<Velmora>& cx);
    // The palette's entries for its query, in their order; a move of the selection (wrapping),
    // running the selected entry or a given one, and the service's message search.
    std::vector<palette::PaletteItem> palette_items(const ui::App& app) const;
    void palette_move(int delta, ui::Context<Velmora>& cx);
    void palette_choose(ui::Window& window, ui::Context<Velmora>& cx);
    void palette_run(palette::PaletteItem item, ui::Window& window, ui::Context<Velmora>& cx);
    void search_messages(ui::Context<Velmora>& cx);
    ui::AnyElement render_palette(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);

    // The pane's frame: the sign-in or session screen before a session, else the main frame
    // with the key context "Velmora".
    ui::AnyElement render(ui::Window& window, ui::Context<Velmora>& cx);
    // The agents pane's width in unscaled pixels: 272 while it is on and the window leaves the
    // page its room, else 0.
    float messenger_width(const ui::App& app, float window_width) const;
    // The page column of the main frame, by page.
    ui::AnyElement page_column(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    // Puts the keyboard focus in the composer after the current update.
    void focus_composer(ui::Window& window, ui::Context<Velmora>& cx);

    // The screens before a session, and whether "Cancel" can lead back to a parked account.
    ui::AnyElement render_sign_in(ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement render_session(ui::Window& window, ui::Context<Velmora>& cx);
    bool can_go_back(const ui::App& app) const;
    // One row per saved sign-in of the service address that has a did, newest first: its
    // avatar and name, a check on the pane's own signed-in account, a switch on the others.
    std::vector<ui::AnyElement> account_rows(const Theme& theme, ui::Context<Velmora>& cx) const;

    // The header of the Threads, Memory and Routines pages, and the text shown for an agent.
    ui::AnyElement render_header(const std::optional<std::string>& title, const Theme& theme,
                                 ui::Window& window, ui::Context<Velmora>& cx);
    std::string label(const std::string& agent) const;
    // The header's Kiln jobs button with, while it is shown, the jobs menu and its rows; nothing
    // without jobs. `width` and `height` are the window's viewport in pixels.
    ui::AnyElement kiln_control(const Theme& theme, float width, float height, ui::Window& window,
                                ui::Context<Velmora>& cx);
    ui::AnyElement kiln_rows(const Theme& theme, ui::Context<Velmora>& cx);
    // Opens a listed job in Kiln, else leaves its session name or a failure under its row.
    void open_kiln(const std::string& job, ui::Window& window, ui::Context<Velmora>& cx);
    // The rows of the open pane menu on its page.
    ui::AnyElement menu_content(PaneMenu::Which which, PaneMenu::Page page, const Theme& theme,
                                ui::Context<Velmora>& cx);
    // The current agent's permission mode (shown at once, put back when refused, copied to the
    // other pane of a split once accepted) and its model or reasoning level (shown once the
    // service's picker says so).
    void set_mode(state::Permissions mode, ui::Context<Velmora>& cx);
    void set_model(const std::optional<api::ModelChoice>& model,
                   const std::optional<std::string>& level, ui::Context<Velmora>& cx);

    // The composer at the foot of the Threads and Home pages, and the pictures it attaches.
    ui::AnyElement composer_box(const std::string& placeholder, const Theme& theme,
                                ui::Window& window, ui::Context<Velmora>& cx);
    // Adds pictures to the attachments while the composer is bound: at most four, PNG, JPEG,
    // WebP or GIF; the rest are dropped.
    void attach(std::vector<input::Picture> pictures, ui::Context<Velmora>& cx);
    // Files dropped on the pane: the picture files among them are read in the background and
    // attached if the composer is still bound where it was.
    void attach_files(std::vector<std::string> paths, ui::Context<Velmora>& cx);
    // The file picker of the composer menu, with the same reading.
    void pick_images(ui::Context<Velmora>& cx);

    // Enter in the composer and its Send button; whether the draft may go now.
    void send(ui::Context<Velmora>& cx);
    bool can_send(const ui::App& app) const;
    // Posts a message the workspace put in flight for `address`; the answer confirms it, or
    // leaves the failure's words on it.
    void deliver(const workspace::Address& address, workspace::Delivery delivery,
                 ui::Context<Velmora>& cx);
    // Whether a failed message may go back into the composer: nothing is being dictated, typed
    // or attached there.
    bool can_restore(const ui::App& app) const;
    // The conversation the transcript shows: the current agent with the open thread, else with
    // the new thread in view.
    std::optional<workspace::Address> shown_address() const;

    // Follows a run from the event cursor `since`, unless it is followed already or the pane
    // is parked.
    void follow(const std::string& run, std::uint64_t since, ui::Context<Velmora>& cx);
    // One poll of the followed run `run`: the loop goes on while this returns true. `cursor`
    // and `writing` (the partial reply changed) belong to the loop.
    bool apply_poll(const std::string& run, api::Result<api::RunStatus> poll, std::uint64_t& cursor,
                    bool& writing, ui::Context<Velmora>& cx);
    // The transcript: its rows rebuilt from the pane's state and laid out (the list they fill),
    // the start of every key of this pane's transcript, the key of turn `index`, one row drawn,
    // and the thread view column around the list.
    ui::ListState lay_log(ui::Context<Velmora>& cx);
    std::string key_prefix(const ui::Context<Velmora>& cx) const;
    static std::string turn_token(const std::string& prefix, const std::vector<api::Turn>& turns,
                                  std::size_t index);
    ui::AnyElement log_row(std::size_t index, ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement render_chat(const Theme& theme, ui::Window& window, ui::Context<Velmora>& cx);
    ui::AnyElement turn_row(std::size_t index, const std::string& prefix, const Theme& theme,
                            ui::Window& window, ui::Context<Velmora>& cx);
    // An outgoing message of the shown conversation with its status and its Edit, Retry or
    // Cancel; nothing once the queue no longer holds it.
    ui::AnyElement pending_row(const std::string& prefix, const std::string& id, const Theme& theme,
                               ui::Context<Velmora>& cx);
    // The steps of a reply or of the followed run as one fold under fold index `fold`: a header
    // naming what the agent does or did last and counting `count` steps, and while open a line
    // per step whose call and output open below it.
    ui::AnyElement work_fold(std::uint64_t fold, std::uint64_t count,
                             const std::vector<api::Step>& steps, bool live, const Theme& theme,
                             ui::Context<Velmora>& cx);
    // The current agent's new threads that the service does not hold yet, newest first, as
    // rows of the start row; a click on one shows it again.
    std::vector<ui::AnyElement> local_threads(const Theme& theme, ui::Context<Velmora>& cx);
    void open_local(std::uint64_t number, ui::Context<Velmora>& cx);
    // A failed message back in the composer, while it is bound there and free.
    void edit_failed(const workspace::Address& address, const std::string& id, ui::Window& window,
                     ui::Context<Velmora>& cx);
    // Web tiles: the fetch of every tile the drawing of turn `turn` queued, and one event of a
    // live tile of the transcript's tiles state `tiles`.
    void run_tiles(std::uint64_t turn, ui::Window& window, ui::Context<Velmora>& cx);
    void tile_event(const std::string& key, const std::shared_ptr<tiles::State>& tiles,
                    std::uint64_t turn, tiles::Event event, ui::Context<Velmora>& cx);
    // The find bar's matches after the query (`requery`) or the turns changed.
    void refresh_find(bool requery, ui::Context<Velmora>& cx);

    // The two Escape cascades and the copy of the transcript selection.
    void escape(ui::Window& window, ui::Context<Velmora>& cx);
    void sign_in_escape(ui::Context<Velmora>& cx);
    void copy_selection(ui::Context<Velmora>& cx);

private:
    void end_session(bool keep_workspace, ui::Context<Velmora>& cx);
    void apply_history(api::Result<api::History> history, const ThreadKey& key, bool opening,
                       ui::Context<Velmora>& cx);
    void delivered(const workspace::Address& address, const std::string& id, api::Started started,
                   ui::Context<Velmora>& cx);
    void not_delivered(const workspace::Address& address, const std::string& id,
                       api::Failure failure, ui::Context<Velmora>& cx);
};

#include "request/ask.h"
