#include <chrono>
#include <thread>

#include "input/actions.h"
#include "main/actions.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

TEST(SelectedText, CopiesWholeCharactersInsideTheText) {
    struct Case {
        std::optional<std::string> text;
        std::size_t anchor, head;
        std::optional<std::string> copied;
    };
    const Case cases[] = {
        {std::nullopt, 0, 3, std::nullopt},
        {"hello", 2, 2, std::nullopt},  // empty
        {"hello", 1, 4, "ell"},
        {"hello", 4, 1, "ell"},  // dragged backwards
        {"hello", 0, 5, "hello"},
        {"hello", 2, 6, ""},                 // past the end
        {"h\xc3\xa9llo", 1, 3, "\xc3\xa9"},  // é whole
        {"h\xc3\xa9llo", 2, 4, ""},          // cuts é
        {"\xf0\x9f\x99\x82!", 0, 4, "\xf0\x9f\x99\x82"},
        {"\xf0\x9f\x99\x82!", 1, 5, ""},
    };
    for (const auto& c : cases) {
        markdown::Selection s;
        s.text = c.text;
        s.anchor = c.anchor;
        s.head = c.head;
        EXPECT_EQ(markdown::selected_text(s), c.copied) << c.anchor << ".." << c.head;
    }
}

class ActionsTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        focus_pane();
    }
    void focus_pane() {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        draw();
    }
    void select(std::string text, std::size_t anchor, std::size_t head) {
        markdown::Selection s;
        s.key = "row-1";
        s.text = std::move(text);
        s.anchor = anchor;
        s.head = head;
        cx.set_global(s);
    }
};

TEST_F(ActionsTest, AgentKeysChooseTheNthAgent) {
    const auto agents = read().agents;
    ASSERT_GE(agents.size(), 2u);
    for (std::size_t n = agents.size(); n >= 1; --n) {
        cx.simulate_keystrokes(window(), "cmd-" + std::to_string(n));
        EXPECT_EQ(read().agent, agents[n - 1]) << n;
    }
    cx.simulate_keystrokes(window(), "cmd-" + std::to_string(agents.size() + 1));
    EXPECT_EQ(read().agent, agents[0]);  // no such agent: nothing changes
}

TEST_F(ActionsTest, PagesAndSettingsFromTheMenu) {
    struct Case {
        std::function<bool(ui::Window&)> dispatch;
        View page;
    };
    const Case cases[] = {
        {[](ui::Window& w) { return w.dispatch_action(velmora::GoHome{}); }, View::Home},
        {[](ui::Window& w) { return w.dispatch_action(velmora::GoInbox{}); }, View::Inbox},
        {[](ui::Window& w) { return w.dispatch_action(velmora::GoMemory{}); }, View::Memory},
        {[](ui::Window& w) { return w.dispatch_action(velmora::GoRoutines{}); }, View::Routines},
        {[](ui::Window& w) { return w.dispatch_action(velmora::GoThreads{}); }, View::Threads},
    };
    for (const auto& c : cases) {
        focus_pane();
        EXPECT_TRUE(c.dispatch(window()));
        cx.run_until_parked();
        EXPECT_EQ(read().page, c.page);
    }
    focus_pane();
    EXPECT_TRUE(window().dispatch_action(velmora::OpenSettings{}));
    ASSERT_FALSE(cx.test_services().opened_urls.empty());
    EXPECT_EQ(cx.test_services().opened_urls.back(), url() + "/settings");
}

TEST_F(ActionsTest, EscapeClosesOneThingAtATime) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.kiln.menu = true;
        p.voice.now = voice::Transcribing{};
        p.find.emplace();
        p.menu = PaneMenu{PaneMenu::Which::Agent, PaneMenu::Page::Main};
    });
    focus_pane();
    cx.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(read().kiln.menu);
    EXPECT_TRUE(read().voice.busy());
    cx.simulate_keystrokes(window(), "escape");
    EXPECT_TRUE(read().voice.idle());
    EXPECT_TRUE(read().find);
    cx.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(read().find);
    EXPECT_TRUE(read().composer_focus.is_focused(window()));  // find hands focus back
    focus_pane();
    cx.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(read().menu);

    // With the palette open, Escape goes past the find bar to close the palette.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.find.emplace();
        p.palette.emplace();
    });
    focus_pane();
    cx.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(read().palette);
    EXPECT_TRUE(read().find);

    // A failed dictation does not hold Escape: the run is stopped.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.find.reset();
        p.voice.now = voice::Failed{"x"};
        p.following.now = state::Following::Run{"run-9", "", {}};
    });
    focus_pane();
    const auto stops = requests("agent.stopRun");
    cx.simulate_keystrokes(window(), "escape");
    // The service notes a request once it has answered it: give a slow machine a moment.
    for (int i = 0; i < 200 && requests("agent.stopRun") == stops; ++i) {
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(requests("agent.stopRun"), stops + 1);
    EXPECT_TRUE(std::holds_alternative<voice::Failed>(read().voice.now));
    change([](Velmora& p, ui::Context<Velmora>&) { p.following.now = state::Following::Idle{}; });
}

TEST_F(ActionsTest, StopAndFocusPeerReachThePane) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.menu = PaneMenu{PaneMenu::Which::Composer, PaneMenu::Page::Main};
    });
    focus_pane();
    EXPECT_TRUE(window().dispatch_action(velmora::Stop{}));
    cx.run_until_parked();
    EXPECT_FALSE(read().menu);

    auto peer = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    peer.update(cx, [&](Velmora& p, ui::Context<Velmora>&) { p.host = pane.downgrade(); });
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = peer;
        p.split_open = true;
    });
    focus_pane();
    cx.simulate_keystrokes(window(), "ctrl-tab");
    draw();
    EXPECT_TRUE(peer.read(cx).focus.contains_focused(window()));
}

TEST_F(ActionsTest, CopyPutsTheTranscriptSelectionOnTheClipboard) {
    select("caf\xc3\xa9 au lait", 0, 5);
    focus_pane();
    cx.simulate_keystrokes(window(), "cmd-c");
    EXPECT_EQ(cx.test_services().clipboard, "caf\xc3\xa9");
    cx.test_services().clipboard.reset();
    EXPECT_TRUE(window().dispatch_action(input::Copy{}));  // the menu bar's Copy
    EXPECT_EQ(cx.test_services().clipboard, "caf\xc3\xa9");
    select("caf\xc3\xa9", 0, 4);  // cuts é in two
    cx.simulate_keystrokes(window(), "cmd-c");
    EXPECT_EQ(cx.test_services().clipboard, "");
}

TEST_F(ActionsTest, APressAnywhereDropsTheSelectionFirst) {
    select("some text", 0, 4);
    cx.click(window(), "new-thread");
    EXPECT_FALSE(cx.global<markdown::Selection>().holds());
}

}  // namespace
}  // namespace pane_test
