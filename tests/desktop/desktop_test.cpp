/*
 * Checks how the root view manages its account panes: connecting a saved sign-in, parking and
 * resuming panes, signing out, and showing the keychain notice and the update offer. The tests
 * send account actions to a pane, let the app settle, and then compare pane handles to tell a
 * resumed pane from a new one. They also read the keychain back, since the order of its sign-ins
 * decides which account is connected first.
 */
#include <chrono>

#include "desktop_fixture.h"
#include "support/loopback_server.h"
#include "theme/theme.h"
#include "ui/div.h"

using namespace std::chrono_literals;
using namespace desktop_test;

namespace {

// Anything but Idle counts, so a message left on the sign-in screen does too.
bool signing_in(const Velmora& pane) {
    return !std::holds_alternative<SignIn::Idle>(pane.sign_in.now);
}

std::string did_of(const Velmora& pane) { return pane.client ? pane.client->login().did : ""; }

}  // namespace

TEST_F(DesktopTest, ReconnectsTheNewestSavedSignInOfItsAddress) {
    api::Login with_slash = login_a();
    // The saved address ends in a slash and the environment's in two, yet both have to be taken
    // for the same address. This sign-in is first in the list, so it is the newest and wins over
    // the second account.
    with_slash.url += "/";
    open({with_slash, login_b()});
    EXPECT_EQ(desktop().url, url());  // "//" at the end of VELMORA_URL is dropped
    EXPECT_TRUE(pane().signed_in);
    EXPECT_EQ(did_of(pane()), kDidA);
    EXPECT_EQ(pane().account_handle, kHandleA);
    ASSERT_FALSE(pane().agents.empty());
    EXPECT_EQ(pane().agent, pane().agents.front());
    EXPECT_FALSE(pane().connecting);
    EXPECT_TRUE(desktop().parked.empty());
    EXPECT_FALSE(desktop().notice);
    EXPECT_EQ(stored().front().did, kDidA);
}

TEST_F(DesktopTest, WithoutASavedSignInThePaneWaitsForOne) {
    open({});
    EXPECT_FALSE(pane().client);
    EXPECT_FALSE(pane().connecting);
    EXPECT_FALSE(pane().signed_in);
    EXPECT_EQ(pane().base_url, url());
}

TEST_F(DesktopTest, AddParksTheShownAccountAndBackResumesIt) {
    open({login_a()});
    const ui::Entity<Velmora> first = shown();
    emit(first, {AccountAction::Add{}});
    EXPECT_FALSE(shown() == first);
    EXPECT_TRUE(signing_in(pane()));
    ASSERT_EQ(desktop().parked.count(kDidA), 1u);
    EXPECT_TRUE(first.read(cx).suspended);
    EXPECT_EQ(desktop().last_parked, std::optional<std::string>(kDidA));

    // Events of a parked pane are not heeded, except its sign-out.
    emit(first, {AccountAction::Add{}});
    EXPECT_EQ(desktop().parked.size(), 1u);

    // Going back has to bring the very same pane, not a new one for the same account, and clears
    // both the parked entry and last_parked.
    emit(shown(), {AccountAction::Back{}});
    EXPECT_TRUE(shown() == first);
    EXPECT_FALSE(pane().suspended);
    EXPECT_TRUE(pane().signed_in);
    EXPECT_TRUE(desktop().parked.empty());
    EXPECT_FALSE(desktop().last_parked);
}

TEST_F(DesktopTest, BackWithoutAParkedAccountShowsAFreshPane) {
    open({});
    const ui::Entity<Velmora> first = shown();
    emit(first, {AccountAction::Add{}});
    const ui::Entity<Velmora> second = shown();
    EXPECT_FALSE(second == first);
    // A pane without a client has no did to be parked under, so Add simply replaces it. Back then
    // finds nothing to resume and creates a third pane.
    EXPECT_TRUE(desktop().parked.empty());
    emit(second, {AccountAction::Back{}});
    EXPECT_FALSE(shown() == second);
    EXPECT_FALSE(pane().client);
}

TEST_F(DesktopTest, SwitchingParksAndResumesAccounts) {
    open({login_a(), login_b()});
    const ui::Entity<Velmora> a = shown();
    // The second account has no pane yet, so this switch connects a new one from its saved
    // sign-in. The switch back further down finds the first pane parked and reuses it.
    emit(a, {AccountAction::Switch{login_b()}});
    const ui::Entity<Velmora> b = shown();
    EXPECT_FALSE(b == a);
    EXPECT_TRUE(pane().signed_in);
    EXPECT_EQ(did_of(pane()), kDidB);
    EXPECT_EQ(pane().account_handle, kHandleB);
    EXPECT_EQ(stored().front().did, kDidB);  // the newest sign-in

    emit(b, {AccountAction::Switch{login_a()}});
    EXPECT_TRUE(shown() == a);
    EXPECT_FALSE(pane().suspended);
    EXPECT_EQ(did_of(pane()), kDidA);
    ASSERT_EQ(desktop().parked.count(kDidB), 1u);
    EXPECT_TRUE(desktop().parked.at(kDidB) == b);
    EXPECT_EQ(stored().front().did, kDidA);

    // The account already shown, and one never saved, change nothing.
    emit(a, {AccountAction::Switch{login_a()}});
    EXPECT_TRUE(shown() == a);
    api::Login unknown = login_b();
    // Only the did differs from a sign-in that is saved, which is enough for the switch to be
    // refused.
    unknown.did = "did:plc:unknown";
    emit(a, {AccountAction::Switch{unknown}});
    EXPECT_TRUE(shown() == a);
    EXPECT_EQ(desktop().parked.size(), 1u);
}

TEST_F(DesktopTest, SigningOutTheShownAccountForgetsItAndShowsAFreshPane) {
    open({login_a(), login_b()});
    const ui::Entity<Velmora> a = shown();
    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    settle();
    EXPECT_FALSE(shown() == a);
    // The second account is still saved, but it isn't connected in place of the one signed out;
    // the user gets an empty pane.
    EXPECT_FALSE(pane().client);
    EXPECT_EQ(desktop().faces.count(kDidA), 0u);
    const auto left = stored();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].did, kDidB);
}

TEST_F(DesktopTest, ASignOutMessageMovesToTheNewSignInScreen) {
    open({login_a()});
    const ui::Entity<Velmora> a = shown();
    // The message is set after sign_out() but within the same update, and still reaches the new
    // pane, so the root must take it over after this callback has finished.
    a.update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) {
        p.sign_out(pcx);
        p.sign_in = {SignIn::Message{"Your sign-in ran out. Sign in again."}};
    });
    settle();
    EXPECT_FALSE(shown() == a);
    EXPECT_EQ(pane().sign_in, (SignIn{SignIn::Message{"Your sign-in ran out. Sign in again."}}));
    // The message is moved, not copied: the old pane is back at the default state.
    EXPECT_EQ(a.read(cx).sign_in, SignIn{});
}

TEST_F(DesktopTest, SigningOutAParkedAccountKeepsTheShownPane) {
    open({login_a(), login_b()});
    const ui::Entity<Velmora> a = shown();
    emit(a, {AccountAction::Switch{login_b()}});
    const ui::Entity<Velmora> b = shown();
    ASSERT_EQ(desktop().parked.count(kDidA), 1u);
    // Goes through the handle of the parked pane, since with_pane() would reach the one on screen.
    a.update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    settle();
    EXPECT_TRUE(shown() == b);
    EXPECT_TRUE(desktop().parked.empty());
    const auto left = stored();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].did, kDidB);
}

TEST_F(DesktopTest, SigningInToAParkedAccountResumesItsPane) {
    open({login_a()});
    const ui::Entity<Velmora> a = shown();
    emit(a, {AccountAction::Add{}});
    const ui::Entity<Velmora> fresh = shown();
    // The stand-in approves the device sign-in at the first poll.
    for (int i = 0; i < 5 && shown() == fresh; ++i) {
        // Polling waits on the app's clock, which moves only when told to. Five steps of 2s give
        // the sign-in up to ten seconds, and the loop ends as soon as the shown pane changes.
        cx.advance_clock(2s);
        settle();
    }
    EXPECT_TRUE(shown() == a);
    EXPECT_FALSE(pane().suspended);
    EXPECT_TRUE(desktop().parked.empty());
    ASSERT_TRUE(pane().client);
    // rfind() with position 0 is a prefix test. The parked pane was connected with kKeyA, so this
    // prefix shows that resuming it also gave it the new token.
    EXPECT_EQ(pane().client->login().token.rfind("dev-", 0), 0u);  // the fresh sign-in's token
    EXPECT_EQ(stored().front().token, pane().client->login().token);
}

TEST_F(DesktopTest, AKeychainThatFailsShowsANoticeUntilDismissed) {
    open({login_a()});
    // Set only after open(), which has to save the sign-in first.
    keychain->fail_with("the keychain is locked");
    emit(shown(), {AccountAction::Switch{login_a()}});  // already shown: nothing to save
    EXPECT_FALSE(desktop().notice);
    // A renamed handle is a change to save.
    emit(shown(),
         {AccountAction::SignedIn{api::Session{kDidA, "renamed.velmora.test", {}, {}, {}}}});
    const std::string text =
        "Your computer couldn’t save this change. Check your keychain before you quit.";
    EXPECT_EQ(desktop().notice, text);
    EXPECT_TRUE(pane().signed_in);  // the account is still used
    EXPECT_TRUE(window->has_text(text));
    ASSERT_TRUE(window->has_id("dismiss-notice"));
    const auto bar = window->bounds_of("notice");
    const auto area = window->bounds_of("desktop-pane");
    ASSERT_TRUE(bar && area);
    // The pane starts at or below the bar's lower edge, so the notice never covers it.
    EXPECT_GE(area->origin.y, bar->origin.y + bar->size.height);
    cx.click(*window, "dismiss-notice");
    settle();
    EXPECT_FALSE(desktop().notice);
    EXPECT_FALSE(window->has_text(text));
    // With the bar gone the pane has the window's full height again, the 760 given in open().
    EXPECT_EQ(window->bounds_of("desktop-pane")->size.height, 760);
}

TEST_F(DesktopTest, TheUpdateOfferFollowsTheNotice) {
    open({login_a()});
    ASSERT_TRUE(desktop().update);  // the first service offers one
    EXPECT_FALSE(desktop().update->version.empty());

    struct Case {
        std::string address;
        bool offered;  // after the check
    };
    testing_support::LoopbackServer none;
    none.answer("GET", "/desktop/release.json", 200, "{}");
    testing_support::LoopbackServer broken;
    broken.answer("GET", "/desktop/release.json", 200, "not json");
    const Case cases[] = {
        {none.url(), false},           // no offer clears the one shown
        {broken.url(), false},         // a failure changes nothing
        {url(), true},                 // an offer again
        {"http://127.0.0.1:9", true},  // nobody there: nothing changes
    };
    // The order matters, as each case starts from the offer the one before left. The offer is
    // there at first, {} clears it, bad JSON leaves it cleared, the fixture's address brings it
    // back, and the dead address leaves it there. The two failures are thus tried once without an
    // offer and once with one.
    for (const Case& c : cases) {
        root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
            d.url = c.address;
            d.check_update(dcx);
        });
        settle();
        EXPECT_EQ(desktop().update.has_value(), c.offered) << c.address;
    }
}
