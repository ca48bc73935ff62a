/*
 * Tests the pane's keys and menu actions by the state they leave in the pane, the clipboard, the
 * opened links and the service. Tests set fields directly, give the pane the focus, send a key or
 * dispatch an action, and then read the pane again. Focus decides where a key goes, so it is set
 * anew whenever an earlier step may have moved it. Two things reach beyond a single pane: the
 * transcript selection, which is a global, and the split, whose secondary pane finds the primary
 * through its host.
 */
#include <chrono>
#include <thread>

#include "input/actions.h"
#include "main/actions.h"
#include "messenger/messenger.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

TEST(SelectedText, CopiesWholeCharactersInsideTheText) {
    struct Case {
        std::optional<std::string> text;
        std::size_t anchor, head;
        std::optional<std::string> copied;
    };
    // There are two kinds of empty result. No text or an empty range gives no value; a range that
    // runs past the end or cuts a character gives an empty string. In the second text é takes
    // bytes 1 and 2, so 1..3 holds it whole while 2..4 starts inside it. The last text begins with
    // a character of four bytes, so 0..4 takes it whole and 1..5 starts inside it.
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
    // The order counts: signing in needs the running service, the window shows the signed-in pane,
    // and focus can only be given in an open window.
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        focus_pane();
    }
    void focus_pane() {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        // Draws once more so that the new focus is in effect before the next key.
        draw();
    }
    // Writes the global directly, without the mouse. selected_text works from the text and the two
    // offsets, as the cases above show, which set no key.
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
    // Counts down so that the loop ends with cmd-1 and the first agent chosen, which gives the key
    // without an agent a known state to leave alone. The index has no sign, but the loop stops at
    // 0 before it could wrap.
    for (std::size_t n = agents.size(); n >= 1; --n) {
        cx.simulate_keystrokes(window(), "cmd-" + std::to_string(n));
        EXPECT_EQ(read().agent, agents[n - 1]) << n;
    }
    cx.simulate_keystrokes(window(), "cmd-" + std::to_string(agents.size() + 1));
    EXPECT_EQ(read().agent, agents[0]);  // no such agent: nothing changes
}

TEST_F(ActionsTest, PagesAndSettingsFromTheMenu) {
    struct Case {
        // Each action is a type of its own, so the table holds a function that dispatches it
        // instead of the action itself.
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
        // The action before may have moved the focus; going to Threads, for one, puts the caret in
        // the composer.
        focus_pane();
        EXPECT_TRUE(c.dispatch(window()));
        cx.run_until_parked();
        EXPECT_EQ(read().page, c.page);
    }
    focus_pane();
    EXPECT_TRUE(window().dispatch_action(velmora::OpenSettings{}));
    ASSERT_FALSE(cx.test_services().opened_urls.empty());
    // The settings open as a page of the service in the browser and not as a page of the pane.
    EXPECT_EQ(cx.test_services().opened_urls.back(), url() + "/settings");
}

TEST_F(ActionsTest, EscapeClosesOneThingAtATime) {
    // Four things are open at once, so each Escape shows which comes first: the kiln menu, the
    // dictation, the find bar, then the pane's menu.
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
    EXPECT_TRUE(composer_focused());  // find hands focus back
    // The find bar has just handed the focus to the composer, so the pane needs it back for the
    // next key.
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
    // Compared with a count from before the key, so requests made earlier do not matter.
    const auto stops = requests("agent.stopRun");
    cx.simulate_keystrokes(window(), "escape");
    // The service notes a request once it has answered it: give a slow machine a moment.
    for (int i = 0; i < 200 && requests("agent.stopRun") == stops; ++i) {
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(requests("agent.stopRun"), stops + 1);
    // Only a dictation that is still busy takes the key. The failed one lets it through to the run
    // and keeps its message.
    EXPECT_TRUE(std::holds_alternative<voice::Failed>(read().voice.now));
    change([](Velmora& p, ui::Context<Velmora>&) { p.following.now = state::Following::Idle{}; });
}

TEST_F(ActionsTest, StopAndFocusPeerReachThePane) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.menu = PaneMenu{PaneMenu::Which::Composer, PaneMenu::Page::Main};
    });
    focus_pane();
    // With a menu open, Stop closes the menu, as Escape does.
    EXPECT_TRUE(window().dispatch_action(velmora::Stop{}));
    cx.run_until_parked();
    EXPECT_FALSE(read().menu);

    auto peer = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    // The peer gets only a weak handle to its host while the primary holds the peer itself, so the
    // two do not keep each other alive.
    peer.update(cx, [&](Velmora& p, ui::Context<Velmora>&) { p.host = pane.downgrade(); });
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = peer;
        p.split_open = true;
    });
    focus_pane();
    cx.simulate_keystrokes(window(), "ctrl-tab");
    draw();
    // The focus may rest on something inside the peer, such as its composer, so containing it is
    // enough.
    EXPECT_TRUE(peer.read(cx).focus.contains_focused(window()));
}

TEST_F(ActionsTest, EachKeyDoesWhatItsActionSays) {
    // Copied here because the first case clears the pane's thread.
    const std::string open_thread = *read().thread;
    using Pane = Velmora;
    // before sets the state, press sends the key or action, and after checks the result.
    // composer_focused is compared in each case, so leaving it out states that the caret must not
    // be in the composer.
    struct Case {
        const char* name;
        float width;
        std::function<void(Pane&)> before;
        std::function<void(ui::Window&)> press;
        std::function<void(const Pane&)> after;
        bool composer_focused = false;
    };
    // Stores only the pointer, so it must be given string literals, which outlive the table.
    auto keys = [this](const char* k) {
        return [this, k](ui::Window& w) { cx.simulate_keystrokes(w, k); };
    };
    // current is an index into hits and not one of the values in it. With three hits, cmd-g goes
    // from 2 to 0 and cmd-shift-g from 0 to 2.
    auto hits = [](std::size_t current) {
        find::Find f;
        f.hits = {1, 4, 7};
        f.current = current;
        return f;
    };
    // The cases share one pane and run in order. Only the palette and the find bar are reset
    // between them, so a case must set the page, labels or list it relies on, or it takes them
    // from the case before.
    const Case cases[] = {
        {"cmd-n: a fresh new thread, from any page", 1100,
         [&](Pane& p) {
             p.page = View::Memory;
             p.thread = open_thread;
             p.find.emplace();
         },
         keys("cmd-n"),
         [](const Pane& p) {
             EXPECT_EQ(p.page, View::Threads);
             EXPECT_FALSE(p.thread);
             EXPECT_FALSE(p.find);
         },
         true},
        {"cmd-f opens the find bar on Threads", 1100, [](Pane& p) { p.page = View::Threads; },
         keys("cmd-f"), [](const Pane& p) { EXPECT_TRUE(p.find); }},
        {"cmd-f: not off Threads", 1100, [](Pane& p) { p.page = View::Memory; }, keys("cmd-f"),
         [](const Pane& p) { EXPECT_FALSE(p.find); }},
        {"cmd-f: not over the palette", 1100,
         [](Pane& p) {
             p.page = View::Threads;
             p.palette.emplace();
         },
         keys("cmd-f"), [](const Pane& p) { EXPECT_FALSE(p.find); }},
        {"cmd-g: the next match, the first after the last", 1100,
         [&](Pane& p) { p.find = hits(2); }, keys("cmd-g"),
         [](const Pane& p) { EXPECT_EQ(p.find->current, 0u); }},
        {"cmd-shift-g: the previous match, the last before the first", 1100,
         [&](Pane& p) { p.find = hits(0); }, keys("cmd-shift-g"),
         [](const Pane& p) { EXPECT_EQ(p.find->current, 2u); }},
        {"cmd-g without matches", 1100, [](Pane& p) { p.find.emplace(); }, keys("cmd-g"),
         [](const Pane& p) { EXPECT_EQ(p.find->current, 0u); }},
        {"cmd-k opens the palette and closes the menus", 1100,
         [](Pane& p) {
             p.menu = PaneMenu{};
             p.kiln.menu = true;
             p.voice.now = voice::Transcribing{};
         },
         keys("cmd-k"),
         [](const Pane& p) {
             EXPECT_TRUE(p.palette);
             EXPECT_FALSE(p.menu);
             EXPECT_FALSE(p.kiln.menu);
             EXPECT_TRUE(p.voice.idle());
         }},
        {"cmd-k closes an open palette", 1100, [](Pane& p) { p.palette.emplace(); }, keys("cmd-k"),
         [](const Pane& p) { EXPECT_FALSE(p.palette); }, true},
        {"cmd-b shows the rail's labels", 1100, [](Pane& p) { p.rail_labels = false; },
         keys("cmd-b"), [](const Pane& p) { EXPECT_TRUE(p.rail_labels); }},
        {"cmd-b: not in a window below 560", 559, [](Pane& p) { p.rail_labels = false; },
         keys("cmd-b"), [](const Pane& p) { EXPECT_FALSE(p.rail_labels); }},
        {"Threads shows a hidden thread list, never hides it", 1100,
         [](Pane& p) {
             p.page = View::Threads;
             p.sidebar_shown = false;
         },
         [](ui::Window& w) { w.dispatch_action(velmora::GoThreads{}); },
         [](const Pane& p) {
             EXPECT_TRUE(p.sidebar_shown);
             EXPECT_FALSE(p.palette);
         }},
        {"Threads from another page with the list at exactly 760", 760,
         [](Pane& p) {
             // 760 is the first width with room for the list; the next case is one pixel narrower
             // and gets the palette instead.
             p.page = View::Memory;
             p.sidebar_shown = false;
         },
         [](ui::Window& w) { w.dispatch_action(velmora::GoThreads{}); },
         [](const Pane& p) {
             EXPECT_EQ(p.page, View::Threads);
             EXPECT_TRUE(p.sidebar_shown);
             EXPECT_FALSE(p.palette);
         },
         true},  // coming to Threads puts the caret in the composer
        {"Threads without room for the list opens the palette", 759,
         [](Pane& p) {
             p.page = View::Memory;
             p.sidebar_shown = false;
         },
         [](ui::Window& w) { w.dispatch_action(velmora::GoThreads{}); },
         [](const Pane& p) {
             EXPECT_EQ(p.page, View::Threads);
             EXPECT_FALSE(p.sidebar_shown);
             EXPECT_TRUE(p.palette);
         },
         false},  // the caret is in the palette's search field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window().resized({c.width, 760});
        // The resets come first so that a palette or find bar opened by before is still there when
        // the key is sent.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.palette.reset();
            p.find.reset();
            c.before(p);
        });
        focus_pane();
        c.press(window());
        // Keys can change focus and layout, so the window is drawn before the state and the caret
        // are checked.
        draw();
        c.after(read());
        EXPECT_EQ(composer_focused(), c.composer_focused);
    }
    // The labels are remembered.
    EXPECT_EQ(setting("railLabels"), api::Json(true));
}

TEST_F(ActionsTest, TheSplitOpensOnAnotherThreadAndClosesFromEitherPane) {
    const auto threads = read().threads;
    // The split shows a thread other than the primary's. With the primary on the first thread, the
    // peer is expected on the second.
    ASSERT_GE(threads.size(), 2u);
    ASSERT_EQ(read().thread, threads[0].rkey);
    cx.simulate_keystrokes(window(), "cmd-d");
    draw();
    ASSERT_TRUE(read().split_open);
    ASSERT_TRUE(read().peer);
    // A handle of its own, which keeps the peer at hand after the split closes and allows the
    // comparison of ids below.
    const ui::Entity<Velmora> peer = *read().peer;
    EXPECT_TRUE(peer.read(cx).host);
    EXPECT_EQ(peer.read(cx).thread, threads[1].rkey);
    EXPECT_EQ(peer.read(cx).agent, read().agent);
    EXPECT_TRUE(shows("side-pane"));
    // The caret has moved to the peer's composer, so the next cmd-d reaches the secondary pane
    // without a change of focus.
    EXPECT_TRUE(peer.read(cx).composer.read(cx).focus_handle.is_focused(window()));

    // The same key in the secondary pane closes the split through the primary.
    cx.simulate_keystrokes(window(), "cmd-d");
    draw();
    EXPECT_FALSE(read().split_open);
    EXPECT_FALSE(shows("side-pane"));
    EXPECT_TRUE(composer_focused());

    // The header's pill opens it again with the same peer, its thread kept.
    cx.click(window(), "split");
    draw();
    EXPECT_TRUE(read().split_open);
    EXPECT_EQ(read().peer->id(), peer.id());
    EXPECT_EQ(peer.read(cx).thread, threads[1].rkey);
    EXPECT_TRUE(window().has_text("Hide split"));
    // The rail's labels belong to the account: the secondary pane's key turns the primary's.
    const bool labels = read().rail_labels;
    // Gives the peer the focus, because the key must arrive there and not in the primary.
    peer.read(cx).focus.focus(window());
    draw();
    cx.simulate_keystrokes(window(), "cmd-b");
    draw();
    EXPECT_NE(read().rail_labels, labels);
    // The peer's own flag stays false; only the primary's has turned.
    EXPECT_EQ(peer.read(cx).rail_labels, false);
    // In the secondary pane that pill reads "Threads" and opens the palette instead.
    peer.update(cx, [&](Velmora& p, ui::Context<Velmora>& c) { p.split_control(window(), c); });
    EXPECT_TRUE(peer.read(cx).palette);
    EXPECT_TRUE(read().split_open);

    // "New thread" in the header starts one in its own pane.
    cx.click(window(), "new-thread");
    draw();
    EXPECT_FALSE(read().thread);
    EXPECT_TRUE(window().has_text("New thread"));
}

TEST_F(ActionsTest, TheAgentsPaneTakesItsWidthOnlyWhereThePageKeepsRoom) {
    struct Case {
        float width, zoom;
        bool on, labels, split, secondary;
        float expected;
    };
    // The widths come in pairs one pixel apart, on both sides of a limit. Without labels or split
    // it is 760; labels raise it to 760 + 116 = 876, and a zoom of 1.25 to 950. The result is
    // either the full 272 or 0, never a part of it.
    const Case cases[] = {
        {760, 1, true, false, false, false, 272},
        {759, 1, true, false, false, false, 0},
        {876, 1, true, true, false, false, 272},  // labels take 116 first
        {875, 1, true, true, false, false, 0},
        {1220, 1, true, false, true, false, 272},  // a split wants 1220
        {1219, 1, true, false, true, false, 0},
        {950, 1.25f, true, false, false, false, 272},  // 760 × 1.25; the 272 stays unscaled
        {949, 1.25f, true, false, false, false, 0},
        {2000, 1, false, false, false, false, 0},  // switched off
        {2000, 1, true, false, false, true, 0},    // a secondary pane has none
    };
    const auto agents = messenger::Messenger::create(cx, *read().client, pane.downgrade());
    // No answer of the service: the cases set the on flag themselves.
    agents.update(cx,
                  [](messenger::Messenger& m, ui::Context<messenger::Messenger>&) { m.poll = {}; });
    for (const auto& c : cases) {
        // The zoom is a global that outlasts the loop. The last case has a zoom of 1 and so leaves
        // it at that; keep such a case at the end.
        zoom::LEVEL = c.zoom;
        agents.update(
            cx, [&](messenger::Messenger& m, ui::Context<messenger::Messenger>&) { m.on = c.on; });
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            p.messenger = agents;
            p.rail_labels = c.labels;
            p.split_open = c.split;
            p.page = View::Threads;
            // The pane serves as its own host here, since only the presence of a host makes it a
            // secondary pane.
            if (c.secondary) p.host = pane.downgrade();
        });
        // The width is passed in, so the window need not be resized for each case.
        EXPECT_EQ(read().messenger_width(cx, c.width), c.expected) << c.width << " × " << c.zoom;
        // Clearing the host makes the pane a primary one again for the next case.
        with_pane([](Velmora& p, ui::Context<Velmora>&) {
            p.host.reset();
            p.messenger.reset();
        });
    }
}

TEST_F(ActionsTest, CopyPutsTheTranscriptSelectionOnTheClipboard) {
    // é takes two bytes, so the five bytes from 0 are "café".
    select("caf\xc3\xa9 au lait", 0, 5);
    focus_pane();
    cx.simulate_keystrokes(window(), "cmd-c");
    EXPECT_EQ(cx.test_services().clipboard, "caf\xc3\xa9");
    // Emptied so that the next check cannot pass on what the key has just copied.
    cx.test_services().clipboard.reset();
    EXPECT_TRUE(window().dispatch_action(input::Copy{}));  // the menu bar's Copy
    EXPECT_EQ(cx.test_services().clipboard, "caf\xc3\xa9");
    select("caf\xc3\xa9", 0, 4);  // cuts é in two
    cx.simulate_keystrokes(window(), "cmd-c");
    // The clipboard held "café" before, so the empty string shows that the cut range was still
    // written and replaced it.
    EXPECT_EQ(cx.test_services().clipboard, "");
}

TEST_F(ActionsTest, APressAnywhereDropsTheSelectionFirst) {
    // Set without any press, so the click below is the first one to meet this selection.
    select("some text", 0, 4);
    cx.click(window(), "new-thread");
    // The global itself stays in place; it just no longer holds a selection.
    EXPECT_FALSE(cx.global<markdown::Selection>().holds());
}

}  // namespace
}  // namespace pane_test
