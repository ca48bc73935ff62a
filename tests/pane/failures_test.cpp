/*
 * Runs a pane into failures, expired sign-ins and deliberate sign-outs and checks what it drops,
 * keeps or passes on. The tests set the pane's state directly, then call fail() or sign_out(), or
 * let the service refuse a page load, and run the queued work to its end before they look. What
 * the pane reports on its way out is read through signed_out(), whose events add up until they are
 * cleared. After an expiry that report carries the unsent workspace, which restore_workspace()
 * merges into another pane.
 */
#include "pane_fixture.h"
#include "preferences/preferences.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

constexpr const char* kRanOut = "Your sign-in ran out. Sign in again.";

// Whose client id the Unauthorized failure carries.
enum class Id { Own, Other, None };

// An expiry signs the pane out only if the pane has a client, the failure carries that client's id
// and the account is not the environment's. A failure with another id is ignored, so a late answer
// to a former client cannot end a newer sign-in.
TEST_F(PaneTest, FailuresAreRoutedByKindClientAndStorage) {
    start_service();
    struct Case {
        const char* name;
        // A function, because the id exists only after give_client() has run in the loop.
        std::function<api::Failure(const api::ClientId& own)> failure;
        std::optional<accounts::Storage> storage;  // none: no root view
        bool has_client;
        // What follows.
        bool signed_out, offline;
        std::optional<std::string> notice;
    };
    const auto unauthorized = [](Id id) {
        return [id](const api::ClientId& own) {
            api::ClientId other = own;
            // Flipping one bit guarantees an id that differs from the pane's own, whatever that
            // is.
            other[0] ^= 1;
            std::optional<api::ClientId> carried;
            if (id == Id::Own) carried = own;
            if (id == Id::Other) carried = other;
            return api::Failure(api::Unauthorized{carried});
        };
    };
    const auto offline = [](const api::ClientId&) {
        // The wrapping tests that the kind is still found beneath an added message.
        return api::Failure(api::Offline{}).wrapped(api::Message{"couldn't connect"});
    };
    const auto refused = [](const api::ClientId&) {
        return api::Failure(api::Refused{500, "Internal", "boom", {}})
            .wrapped(api::Message{"Velmora refused"});
    };
    using S = accounts::Storage;
    // "earlier" is the notice set before the failure, so expecting it means the notice was left
    // alone. An expiry that signs out clears it, while a refusal and the environment's expiry
    // replace it.
    const Case cases[] = {
        {"offline keeps the notice", offline, S::Keychain, true, false, true, "earlier"},
        {"refusal", refused, S::Keychain, true, false, false,
         "Velmora refused: 500 Internal: boom"},
        {"own expiry", unauthorized(Id::Own), S::Keychain, true, true, false, std::nullopt},
        {"own expiry, no root view", unauthorized(Id::Own), std::nullopt, true, true, false,
         std::nullopt},
        {"own expiry, environment account", unauthorized(Id::Own), S::Environment, true, false,
         false, "your sign-in has run out or was ended"},
        {"another client's expiry", unauthorized(Id::Other), S::Keychain, true, false, false,
         "earlier"},
        {"an expiry without a client id", unauthorized(Id::None), S::Keychain, true, false, false,
         "earlier"},
        {"an expiry with no client", unauthorized(Id::Own), S::Keychain, false, false, false,
         "earlier"},
    };
    for (const auto& c : cases) {
        events.clear();
        if (c.storage) {
            own(*c.storage);
        } else {
            root.reset();
            // The root view is gone and the pane no longer points to it. The sign-out must still
            // happen and still be reported once.
            with_pane([](Velmora& p, ui::Context<Velmora>&) { p.owner.reset(); });
        }
        give_client();
        // Copied now, because the case without a client drops it before the failure is built from
        // this id.
        api::ClientId id = read().client->id();
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.signed_in = true;
            p.offline = false;
            p.notice = "earlier";
            p.sign_in = {SignIn::Idle{}};
            if (!c.has_client) p.client.reset();
            p.fail(c.failure(id), pcx);
        });
        // Lets the emitted events and queued work arrive; before that, signed_out() could still be
        // empty.
        cx.run_until_parked();
        const Velmora& p = read();
        EXPECT_EQ(signed_out().size(), c.signed_out ? 1u : 0u) << c.name;
        EXPECT_EQ(p.signed_in, !c.signed_out) << c.name;
        EXPECT_EQ(p.offline, c.offline) << c.name;
        if (c.signed_out) {
            EXPECT_EQ(p.sign_in, SignIn{SignIn::Message{kRanOut}}) << c.name;
            EXPECT_FALSE(p.client) << c.name;
        } else {
            EXPECT_EQ(p.sign_in, SignIn{SignIn::Idle{}}) << c.name;
        }
        EXPECT_EQ(p.notice, c.notice) << c.name;
    }
}

// Unsent work of two kinds: a draft in an existing thread, and two messages for a new thread, of
// which the first becomes the queue's head and the second waits behind it.
workspace::Workspace written() {
    workspace::Workspace w;
    const workspace::Address thread{"atlas", workspace::Thread{"3kzatlas0001"}};
    const workspace::Address fresh{"atlas", workspace::New{1}};
    w.drafts[thread] = workspace::Draft{"half a thought", {}};
    (void)w.submit(fresh, workspace::Draft{"sent before it ran out", {}});
    (void)w.submit(fresh, workspace::Draft{"and one behind it", {}});
    w.remembered["atlas"] = "3kzatlas0001";
    return w;
}

// A sign-in that runs out keeps the account's unsent work for its next sign-in; signing out on
// purpose drops it.
TEST_F(PaneTest, AnExpiredSignInHandsItsUnsentMessagesToTheRootView) {
    start_service();
    own(accounts::Storage::Keychain);
    for (bool expired : {true, false}) {
        events.clear();
        give_client();
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            p.workspace = written();
            if (expired) {
                p.fail(api::Failure(api::Unauthorized{p.client->id()}), c);
            } else {
                p.sign_out(c);
            }
        });
        cx.run_until_parked();
        // Either way the pane itself keeps nothing; the difference is in what the event carries.
        EXPECT_TRUE(read().workspace.drafts.empty() && read().workspace.queues.empty());
        const auto out = signed_out();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].login, key_login());
        // Fatal on a mismatch, since the code below dereferences kept.
        ASSERT_EQ(out[0].kept.has_value(), expired);
        if (!expired) continue;

        const workspace::Workspace& kept = *out[0].kept;
        const workspace::Address fresh{"atlas", workspace::New{1}};
        ASSERT_EQ(kept.drafts.size(), 1u);
        ASSERT_TRUE(kept.queue(fresh));
        EXPECT_EQ(kept.queue(fresh)->head.text, "sent before it ran out");
        EXPECT_EQ(kept.queue(fresh)->failure, "Sign in to Velmora again.");  // retry offered
        EXPECT_EQ(kept.queue(fresh)->waiting.size(), 1u);

        // The pane in which the account signs in again takes it back, keeping its own drafts.
        auto next =
            cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
        const workspace::Address thread{"atlas", workspace::Thread{"3kzatlas0001"}};
        const workspace::Address other{"juniper", workspace::Thread{"3kzjunip0001"}};
        next.update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
            // The same address holds "half a thought" in the kept workspace, so restoring meets a
            // conflict here, and the pane's newer text must win. The draft under the other address
            // has no counterpart and must simply survive.
            p.workspace.drafts[thread] = workspace::Draft{"newer", {}};
            p.workspace.drafts[other] = workspace::Draft{"elsewhere", {}};
            p.restore_workspace(kept, c);
        });
        const workspace::Workspace& back = next.read(cx).workspace;
        EXPECT_EQ(back.drafts.at(thread).text, "newer");
        EXPECT_EQ(back.drafts.at(other).text, "elsewhere");
        EXPECT_EQ(back.queues.size(), 1u);
        EXPECT_EQ(back.remembered.at("atlas"), "3kzatlas0001");
    }
}

TEST_F(PaneTest, SignOutDropsTheAccountAndKeepsThePanesOwnState) {
    start_service();
    signed_in_pane();
    ui::Task<void> idle;
    const ui::FocusHandle focus = read().focus;
    // The fields are moved away from their cleared values, so that one the sign-out forgets shows
    // up below. Setting them and signing out share one update, so no draw comes in between.
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.waiting = api::Waiting{"approval", "tag"};
        p.palette = palette::Open{};
        p.find = find::Find{};
        p.modes["atlas"] = state::Permissions::Auto;
        p.picker = api::Picker{};
        p.launch = api::Json::object();
        p.home = api::Home{};
        p.memory.emplace();
        p.routines.emplace();
        p.notice = "something";
        p.menu = PaneMenu{};
        p.account_menu = true;
        p.split_open = true;
        p.page = View::Memory;
        p.activity["atlas"] = state::Activity::Running;
        p.following = state::Following::start("run-1");
        p.open_folds = {1};
        p.open_outputs = {{1, 2}};
        p.expanded = {3};
        p.inbox.approvals.push_back(api::Approval{});
        p.inbox.answers["x"] = inbox::Pending{};
        p.inbox.notified.emplace();
        p.bluesky.status = std::pair{std::string("posted"), false};
        p.bluesky.reply_to = bluesky::ReplyTo{};
        p.offline = true;
        p.copied = "copy-1";
        p.sidebar_shown = false;
        p.sidebar_expanded = true;
        p.rail_labels = true;
        p.arrival_baseline = 4;
        p.key_token = 9;
        // Starts the watch before the sign-out, so that its absence afterwards proves that it was
        // ended.
        p.watch_approvals(c);
        p.sign_out(c);
    });
    cx.run_until_parked();
    const Velmora& p = read();

    struct Check {
        const char* field;
        bool holds;
    };
    // The table is filled from one settled state and checked in a loop, so a single run names all
    // listed fields that were not cleared. The stamp is 1 here and 2 after the repeated sign-out
    // below.
    const Check cleared[] = {
        {"client", !p.client},
        {"signed_in", !p.signed_in},
        {"stamp", p.stamp == 1},
        {"agents", p.agents.empty()},
        {"agent", !p.agent},
        {"threads", p.threads.empty()},
        {"thread", !p.thread},
        {"turns", p.turns.empty()},
        {"turns_cache", p.turns_cache.empty()},
        {"threads_cache", p.threads_cache.empty()},
        {"early_agent", !p.early_agent},
        {"launch", !p.launch},
        {"prefetch_task", !p.prefetch_task},
        {"messenger", !p.messenger},
        {"labels", p.labels.empty()},
        {"handles", p.handles.empty()},
        {"activity", p.activity.empty()},
        {"account_handle", p.account_handle.empty()},
        {"home", !p.home},
        {"memory", !p.memory},
        {"routines", !p.routines},
        {"waiting", !p.waiting},
        {"picker", !p.picker},
        {"modes", p.modes.empty()},
        {"palette", !p.palette},
        {"find", !p.find},
        {"menu", !p.menu},
        {"account_menu", !p.account_menu},
        {"notice", !p.notice},
        {"split_open", !p.split_open},
        {"page", p.page == View::Threads},
        {"following", p.following.idle()},
        {"follow_task", !p.follow_task},
        {"offline", !p.offline},
        {"connecting", !p.connecting},
        {"sign_in", p.sign_in == SignIn{SignIn::Idle{}}},
        {"open_folds", p.open_folds.empty()},
        {"open_outputs", p.open_outputs.empty()},
        {"expanded", p.expanded.empty()},
        {"inbox.approvals", p.inbox.approvals.empty()},
        {"inbox.answers", p.inbox.answers.empty()},
        {"inbox.notified", !p.inbox.notified},
        {"inbox.watch", !p.inbox.watch},
        {"bluesky.status", !p.bluesky.status},
        {"bluesky.reply_to", !p.bluesky.reply_to},
    };
    for (const auto& c : cleared) EXPECT_TRUE(c.holds) << c.field << " was not cleared";
    // These belong to the pane and not to the account, so the next sign-in finds them as they
    // were. key_token is compared with 0 and not with the 9 set above: it may move on but must not
    // start over.
    const Check kept[] = {
        {"base_url", p.base_url == url()},
        {"focus", p.focus == focus},
        {"copied", p.copied == "copy-1"},
        {"sidebar_shown", !p.sidebar_shown},
        {"sidebar_expanded", p.sidebar_expanded},
        {"rail_labels", p.rail_labels},
        {"arrival_baseline", p.arrival_baseline == 4},
        {"key_token", p.key_token > 0},
    };
    for (const auto& c : kept) EXPECT_TRUE(c.holds) << c.field << " was not kept";
    // The launch data is gone from the stored settings as well, not just from the pane.
    EXPECT_EQ(setting("launch"), api::Json(nullptr));

    // Twice in a row: the stamp rises again, but only the first one told the root view.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    cx.run_until_parked();
    EXPECT_EQ(read().stamp, 2u);
    EXPECT_EQ(signed_out().size(), 1u);
}

TEST_F(PaneTest, ASecondaryPaneSignsOutItsHost) {
    start_service();
    signed_in_pane();
    auto secondary =
        cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    // A weak handle: the host holds the secondary pane through peer, and a strong one back would
    // keep both alive for good.
    secondary.update(cx, [&](Velmora& s, ui::Context<Velmora>&) { s.host = pane.downgrade(); });
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = secondary;
        p.split_open = true;
    });
    // The call on the secondary pane has to end the host's sign-in, and the host then drops its
    // peer. One event is expected, not one per pane.
    secondary.update(cx, [](Velmora& s, ui::Context<Velmora>& c) { s.sign_out(c); });
    cx.run_until_parked();
    EXPECT_FALSE(read().client);
    EXPECT_FALSE(read().peer);
    EXPECT_EQ(signed_out().size(), 1u);
}

// The service ends the sign-in (a forced 401): a saved account is signed out with the expiry
// message, the environment's account only shows the error.
TEST_F(PaneTest, AForcedExpiryOnAPageLoad) {
    for (auto storage : {accounts::Storage::Keychain, accounts::Storage::Environment}) {
        // A new service and sign-in for each storage, since the first round ends signed out.
        fresh_service();
        own(storage);
        signed_in_pane();
        // Set after the sign-in, so that the page load meets the failure and not the requests of
        // signing in.
        faults({{"unauthorized", 1}});
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
        cx.run_until_parked();
        if (storage == accounts::Storage::Keychain) {
            EXPECT_FALSE(read().client);
            EXPECT_EQ(read().sign_in, SignIn{SignIn::Message{kRanOut}});
            EXPECT_EQ(signed_out().size(), 1u);
        } else {
            EXPECT_TRUE(read().client);
            EXPECT_TRUE(read().signed_in);
            ASSERT_TRUE(read().notice);
            EXPECT_FALSE(read().notice->empty());
            EXPECT_TRUE(signed_out().empty());
        }
    }
}

}  // namespace
}  // namespace pane_test
