/*
 * Checks that suspending a pane closes its menus, ends its follow and approval loops and renews
 * its inbox state, and that resuming keeps the client only when the login is unchanged.
 */
#include "pane_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

TEST_F(PaneTest, AParkedPaneStopsItsLoopsAndResumesWithItsSignIn) {
    start_service();
    signed_in_pane();
    // Everything the suspend must clear is switched on first; otherwise the checks below would
    // pass on a pane that never had it. The follow task may end at once, as only its presence
    // counts.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.watch_approvals(c);
        p.palette = palette::Open{};
        p.menu = PaneMenu{};
        p.account_menu = true;
        p.kiln.menu = true;
        p.following = state::Following::start("run-1");
        p.follow_task =
            c.spawn([](ui::WeakEntity<Velmora>, ui::AsyncApp) -> ui::Task<void> { co_return; });
    });
    cx.run_until_parked();
    // Copied before the suspend, which must raise the generation by one and change the prefix.
    const std::string prefix = read().inbox.prefix;
    const auto generation = read().inbox.generation;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.suspend(c); });
    const Velmora& p = read();
    EXPECT_TRUE(p.suspended);
    EXPECT_FALSE(p.palette || p.menu || p.account_menu || p.kiln.menu);
    EXPECT_FALSE(p.follow_task || p.inbox.watch);
    EXPECT_TRUE(p.following.idle());
    EXPECT_EQ(p.inbox.generation, generation + 1);
    EXPECT_NE(p.inbox.prefix, prefix);
    cx.advance_clock(60s);  // the watch is gone
    EXPECT_EQ(read().inbox.generation, generation + 1);

    // Shown again with the same sign-in: the same client, the history read again.
    const api::ClientId id = read().client->id();
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.resume(key_login(), c); });
    cx.run_until_parked();
    EXPECT_FALSE(read().suspended);
    EXPECT_EQ(read().client->id(), id);
    // Only the handle differs, the key and address stay, and that is enough for a new client.
    api::Login renewed = key_login();
    renewed.handle = "renewed.handle";
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.resume(renewed, c); });
    cx.run_until_parked();
    EXPECT_NE(read().client->id(), id);
    EXPECT_EQ(read().account_handle, "renewed.handle");
}

}  // namespace
}  // namespace pane_test
