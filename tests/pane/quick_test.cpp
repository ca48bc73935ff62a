/*
 * Drives the quick question pop-up from a signed-in pane through opening, hiding, sending and
 * failing, and checks its Delivery state on its own. The fixture finds the window by its kind and
 * the panel through the global quick::Panels, because the two live apart: a closed window leaves
 * its panel and draft behind. A test presses hot_key(), lets the queue run until it parks, and
 * then works through type() or with_panel(). Until the queue has run, popup() may give null and
 * panel() has no entry to return.
 */
#include <chrono>
#include <thread>

#include "input/text_input.h"
#include "quick/quick.h"
#include "window_fixture.h"

using namespace pane_test;

namespace {

class QuickAskTest : public PaneWindowTest {
protected:
    void SetUp() override {
        input::bind_keys(cx);
        start_service();
        signed_in_pane();
        open();
    }
    // Guarded because a test can end without the global having been set.
    void TearDown() override {
        // The panels hold the pane weakly; their windows go with the app.
        if (cx.has_global<quick::Panels>())
            cx.update_global<quick::Panels>([](quick::Panels& p, ui::App&) { p.panels.clear(); });
    }

    void hot_key() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.quick_ask(c); });
    }
    // Gives the first pop-up, or null when none is open. The pointer is borrowed from the app, so
    // fetch it again after anything that may close the window.
    ui::Window* popup() {
        for (ui::Window* w : cx.windows())
            if (w->kind() == ui::WindowKind::PopUp) return w;
        return nullptr;
    }
    // Each comparison adds 0 or 1, so a second window opened by mistake shows up as 2, which
    // popup() alone would hide.
    std::size_t popups() {
        std::size_t n = 0;
        for (ui::Window* w : cx.windows()) n += w->kind() == ui::WindowKind::PopUp;
        return n;
    }
    // The service writes a request's log line after its answer: give it a moment to catch up.
    std::size_t logged(const std::string& fragment) {
        // This sleeps in real time, not on the test clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return requests(fragment);
    }
    // A global that was never set and one that was emptied both count as 0.
    std::size_t panels() {
        return cx.has_global<quick::Panels>() ? cx.global<quick::Panels>().panels.size() : 0;
    }
    // Needs at least one entry: begin() of an empty container must not be dereferenced. With
    // several entries it takes whichever comes first.
    ui::Entity<quick::QuickAsk> panel() {
        return cx.global<quick::Panels>().panels.begin()->second;
    }
    // Reads from the panel and not from the window, so it also works while the pop-up is closed.
    std::string draft() { return panel().read(cx).input.read(cx).text(); }
    // Replaces the whole text instead of adding to it. The pop-up must be open, since set_text is
    // handed its window.
    void type(const std::string& text) {
        panel().read(cx).input.update(cx,
                                      [&](input::TextInput& i, ui::Context<input::TextInput>& ic) {
                                          i.set_text(text, *popup(), ic);
                                      });
        redraw_popup();
    }
    // The first run settles what the last change queued, and the second settles what the draw
    // itself queued, so sizes and ids are read only afterwards. The window is looked up after the
    // first run because that run may have closed it.
    void redraw_popup() {
        cx.run_until_parked();
        if (ui::Window* w = popup()) {
            w->refresh();
            w->draw();
            cx.run_until_parked();
        }
    }
    template <class F>
    void with_panel(F&& fn) {
        panel().update(cx, [&](quick::QuickAsk& q, ui::Context<quick::QuickAsk>& c) { fn(q, c); });
    }
};

TEST_F(QuickAskTest, TheHotKeyOpensOnePopUpAndShowsItAgain) {
    hot_key();
    hot_key();  // a second press in the same tick, while the window is on its way
    cx.run_until_parked();
    ASSERT_EQ(popups(), 1u);
    EXPECT_EQ(panels(), 1u);
    ui::Window& w = *popup();
    EXPECT_EQ(w.title(), "Velmora · Quick Ask");
    EXPECT_EQ(w.viewport_size().width, 560);
    EXPECT_TRUE(panel().read(cx).input.read(cx).focus_handle.is_focused(w));
    EXPECT_TRUE(w.has_text("New thread"));
    EXPECT_TRUE(w.has_text(read().label("atlas")));

    // The draft tells a kept panel from a rebuilt one after the next press.
    type("a draft");
    hot_key();
    cx.run_until_parked();
    EXPECT_EQ(popups(), 1u);
    // The same address means the open window was shown again, not replaced.
    EXPECT_EQ(popup(), &w);
    EXPECT_EQ(draft(), "a draft");
}

TEST_F(QuickAskTest, EscapeAndLostActivationCloseTheWindowAndKeepTheDraft) {
    hot_key();
    cx.run_until_parked();
    type("keep me");
    cx.simulate_keystrokes(*popup(), "escape");
    cx.run_until_parked();
    EXPECT_EQ(popups(), 0u);
    EXPECT_EQ(panels(), 1u);
    ASSERT_TRUE(panel().read(cx).window) << "the stale handle stays until the next show";

    hot_key();
    cx.run_until_parked();
    ASSERT_EQ(popups(), 1u);
    EXPECT_EQ(draft(), "keep me");

    // Stands in for the user moving to another window.
    popup()->set_active(false);
    cx.run_until_parked();
    EXPECT_EQ(popups(), 0u);
    hot_key();
    cx.run_until_parked();
    EXPECT_EQ(popups(), 1u);

    cx.simulate_keystrokes(*popup(), "cmd-w");
    cx.run_until_parked();
    EXPECT_EQ(popups(), 0u);
}

TEST_F(QuickAskTest, AnotherAgentClosesTheWindowAndASignOutForgetsThePanel) {
    hot_key();
    cx.run_until_parked();
    type("for atlas");
    // Leaving the agent closes the window but keeps the panel, so returning to atlas below finds
    // its draft. Signing out, further down, drops the panel as well.
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent = "juniper"; });
    EXPECT_EQ(popups(), 0u);
    EXPECT_EQ(panels(), 1u);
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent = "atlas"; });
    hot_key();
    cx.run_until_parked();
    EXPECT_EQ(draft(), "for atlas");

    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    cx.run_until_parked();
    EXPECT_EQ(panels(), 0u);
    EXPECT_EQ(popups(), 0u);
}

TEST_F(QuickAskTest, APaneWithoutAnAgentOnlyComesForward) {
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent.reset(); });
    hot_key();
    cx.run_until_parked();
    EXPECT_EQ(popups(), 0u);
    EXPECT_EQ(panels(), 0u);
}

TEST(QuickDelivery, BeginReusesTheKeyOfTheSameFailedText) {
    quick::Delivery d;
    // A blank text gives no key and does not count as a send, so the next begin still succeeds.
    EXPECT_FALSE(d.begin("   \n"));
    const auto first = d.begin("hello");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 36u);
    // The first begin left the delivery sending, so even the same text is refused until that state
    // is replaced.
    EXPECT_FALSE(d.begin("hello")) << "one send at a time";
    d.now = quick::Delivery::Failed{"hello", *first, "no"};
    EXPECT_EQ(d.begin("hello"), first);
    // Set again because the begin just above put the delivery back to sending.
    d.now = quick::Delivery::Failed{"hello", *first, "no"};
    const auto other = d.begin("hello ");
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *first) << "any other text, even by a space, is a new message";
}

TEST_F(QuickAskTest, ASentQuestionStartsAThreadAndClosesThePanel) {
    hot_key();
    cx.run_until_parked();
    // Both counts are taken before the send, so that only a later list request and a new thread
    // can raise them.
    const std::size_t lists = logged("thread.list");
    const std::size_t threads = read().threads.size();
    type("What is on today?");
    EXPECT_TRUE(popup()->has_id("quick-send"));
    // Both calls run inside one update, before the queue can handle an answer to the first.
    with_panel([](quick::QuickAsk& q, ui::Context<quick::QuickAsk>& c) {
        q.send(c);
        q.send(c);  // twice quickly: sent once
    });
    cx.run_until_parked();
    EXPECT_EQ(logged("agent.run"), 1u);
    EXPECT_EQ(panels(), 0u);
    EXPECT_EQ(popups(), 0u);
    EXPECT_GT(logged("thread.list"), lists);
    EXPECT_EQ(read().threads.size(), threads + 1);
}

TEST_F(QuickAskTest, EnterSends) {
    hot_key();
    cx.run_until_parked();
    type("   ");
    cx.simulate_keystrokes(*popup(), "enter");
    cx.run_until_parked();
    EXPECT_EQ(logged("agent.run"), 0u) << "a blank text is not sent";
    type("Hello there");
    cx.simulate_keystrokes(*popup(), "enter");
    cx.run_until_parked();
    EXPECT_EQ(logged("agent.run"), 1u);
}

TEST_F(QuickAskTest, ATextChangedOnItsWayKeepsThePanelAndAnotherAgentsListIsLeftAlone) {
    // The delay applies to agent.run alone and keeps the send under way while the text is changed.
    faults({{"latencyMs", 200}, {"only", "agent.run"}});
    hot_key();
    cx.run_until_parked();
    type("first");
    with_panel([](quick::QuickAsk& q, ui::Context<quick::QuickAsk>& c) { q.send(c); });
    EXPECT_TRUE(panel().read(cx).delivery.sending());
    // Set directly and not through type(), which would run the queue and could let the send finish
    // first.
    panel().read(cx).input.update(cx, [&](input::TextInput& i, ui::Context<input::TextInput>& ic) {
        i.set_text("second", *popup(), ic);
    });
    cx.run_until_parked();
    // The same successful send closes the panel when the text is unchanged. Here the newer text
    // would be lost, so the panel stays.
    ASSERT_EQ(panels(), 1u);
    EXPECT_FALSE(panel().read(cx).delivery.sending());
    EXPECT_EQ(draft(), "second");
    EXPECT_EQ(popups(), 1u);
}

TEST_F(QuickAskTest, FailuresShowTheirTextAndARetryGoesWithTheSameKey) {
    hot_key();
    cx.run_until_parked();
    // Sends the same text each time, which is what lets a retry keep its key. The ASSERT leaves
    // only this lambda, so the test itself goes on after it.
    const auto failing_with = [&](const api::Json& fault, const char* shown) {
        faults(fault);
        type("Are you there?");
        with_panel([](quick::QuickAsk& q, ui::Context<quick::QuickAsk>& c) { q.send(c); });
        redraw_popup();
        ASSERT_EQ(panels(), 1u) << shown;
        EXPECT_TRUE(popup()->has_text(shown)) << shown;
        EXPECT_TRUE(popup()->has_text("Retry")) << shown;
    };
    with_panel([](quick::QuickAsk& q, ui::Context<quick::QuickAsk>&) {
        // The send gives up at once instead of trying for 45 s.
        auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
        // Every reading moves the clock on by a minute, so the second is already past the 45 s
        // limit, and the wait returns at once. The time is behind a shared pointer so that copies
        // of the function advance one clock.
        q.pacing = api::Pacing{[clock] { return *clock += std::chrono::minutes(1); },
                               [](std::chrono::milliseconds) {}};
    });
    failing_with({{"unauthorized", 1}, {"only", "agent.run"}}, "Sign in to Velmora again.");
    // std::get throws unless the delivery has failed, so this line also checks the state.
    const std::string key = std::get<quick::Delivery::Failed>(panel().read(cx).delivery.now).key;
    failing_with({{"dropped", 5}, {"only", "agent.run"}},
                 "Can\u2019t reach Velmora. Check your connection.");
    EXPECT_EQ(std::get<quick::Delivery::Failed>(panel().read(cx).delivery.now).key, key);
    failing_with({{"malformed", 5}, {"only", "agent.run"}},
                 "Velmora couldn\u2019t confirm your message. Try again.");

    const float tall = popup()->viewport_size().height;
    // A failure belongs to the text that failed: editing hides it and restores the Send button,
    // and typing the old text again brings it back.
    type("Are you there? Edited");
    EXPECT_FALSE(popup()->has_id("quick-failure"));
    EXPECT_TRUE(popup()->has_text("Send"));
    EXPECT_LT(popup()->viewport_size().height, tall) << "the window shrinks with the line gone";
    type("Are you there?");
    EXPECT_TRUE(popup()->has_id("quick-failure"));
    EXPECT_EQ(popup()->viewport_size().height, tall);
}

TEST_F(QuickAskTest, TheWindowTakesTheHeightOfItsContent) {
    hot_key();
    // Draws as well as running the queue, because the height follows from the laid-out content.
    redraw_popup();
    ui::Window& w = *popup();
    const float one_line = w.viewport_size().height;  // 118 is what one line takes
    // The height is a whole number of pixels.
    EXPECT_EQ(one_line, std::ceil(one_line));
    // Two hundred letters without a space are wider than the 560 px window, so the text takes more
    // than one line.
    type(std::string(200, 'w') + " and more words to wrap");
    EXPECT_GT(w.viewport_size().height, one_line);
    type("");
    EXPECT_EQ(w.viewport_size().height, one_line);
    EXPECT_FALSE(w.has_id("quick-send")) << "a blank input has no button";
}

}  // namespace
