/*
 * Checks what becomes of unsent work when an account is signed out. If the sign-in has expired,
 * the root keeps the pane's workspace under the account's did and gives it back at the next
 * sign-in to that account; a sign-out on purpose drops it, along with anything kept earlier. Both
 * tests start without a saved sign-in and sign in twice through the device flow, with the sign-out
 * in between.
 */
#include <chrono>

#include "desktop_fixture.h"

using namespace std::chrono_literals;
using namespace desktop_test;

namespace {

// Signs the shown pane in through the device sign-in, which the stand-in approves at once.
void device_sign_in(DesktopTest& t, ui::TestAppContext& cx,
                    const std::function<ui::Entity<Velmora>()>& shown) {
    // The pane is asked for anew through the callable each time, since signing in or out can
    // replace it. The callable is needed because shown() is protected in the fixture.
    shown().update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) { p.start_sign_in(pcx); });
    // Gives up after five steps of 2s; the caller's own assertion then reports the failure.
    for (int i = 0; i < 5 && !shown().read(cx).signed_in; ++i) {
        cx.advance_clock(2s);
        cx.run_until_parked();
    }
    (void)t;
}

}  // namespace

TEST_F(DesktopTest, UnsentWorkOfAnExpiredSignInComesBackWithTheNextSignIn) {
    open({});
    const auto current = [this] { return shown(); };
    device_sign_in(*this, cx, current);
    ASSERT_TRUE(pane().signed_in);
    ASSERT_FALSE(pane().agents.empty());
    const std::string agent = pane().agents.front();
    const workspace::Address draft_at{agent, workspace::Thread{"draft-thread"}};
    const workspace::Address queued_at{agent, workspace::Thread{"queued-thread"}};
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        // Work is left in three places: a stored draft, a queued message and, further down, text
        // in the composer. The first two sit in threads of their own, so they can't be mixed up
        // with the conversation on screen.
        p.workspace.drafts[draft_at] = workspace::Draft{"half a thought", {}};
        p.workspace.submit(queued_at, workspace::Draft{"on its way", {}});
    });
    // The composer holds the draft of the conversation on screen.
    settle();
    ASSERT_TRUE(pane().workspace.current);
    pane().composer.update(cx, [](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        input::ViewHost host(nullptr, icx);
        input.set_text("still typing", host);
    });

    // Expires the sign-in at the service only. The app learns of it from its next request, which
    // load_threads() makes below.
    control("/dev/expire", api::Json::object());
    // Taken before the request, so that the pane that replaces it can be told apart.
    const ui::Entity<Velmora> expired = shown();
    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.load_threads(false, pcx); });
    settle();
    ASSERT_FALSE(shown() == expired);
    EXPECT_EQ(pane().sign_in, (SignIn{SignIn::Message{"Your sign-in ran out. Sign in again."}}));
    EXPECT_EQ(desktop().kept.count(kDidA), 1u);

    device_sign_in(*this, cx, current);
    ASSERT_TRUE(pane().signed_in);
    EXPECT_TRUE(desktop().kept.empty());
    const workspace::Workspace& back = pane().workspace;
    ASSERT_EQ(back.drafts.count(draft_at), 1u);
    EXPECT_EQ(back.drafts.at(draft_at).text, "half a thought");
    const workspace::Queue* queue = back.queue(queued_at);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->head.text, "on its way");
    settle();
    EXPECT_EQ(pane().composer.read(cx).text(), "still typing");
}

TEST_F(DesktopTest, SigningOutOnPurposeKeepsNothing) {
    open({});
    const auto current = [this] { return shown(); };
    device_sign_in(*this, cx, current);
    ASSERT_TRUE(pane().signed_in);
    const std::string agent = pane().agents.front();
    const workspace::Address at{agent, workspace::Thread{"draft-thread"}};
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        p.workspace.drafts[at] = workspace::Draft{"gone", {}};
    });
    // A kept workspace from an earlier expiry goes too.
    root->update(cx, [](Desktop& d, ui::Context<Desktop>&) { d.kept[kDidA] = {}; });
    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    settle();
    EXPECT_TRUE(desktop().kept.empty());
    device_sign_in(*this, cx, current);
    ASSERT_TRUE(pane().signed_in);
    // Signing in to the same account again is what would bring a kept draft back, so only now is
    // it certain that the draft is gone.
    EXPECT_EQ(pane().workspace.drafts.count(at), 0u);
}
