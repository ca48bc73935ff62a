/*
 * Pins how the window's room is shared out and how the header, the composer and the agent menu
 * behave in it. The first test gives plain numbers to frame::measure with no window; the others
 * open a signed-in pane, put state into it or click, and read back bounds, texts and focus from
 * what was drawn. The limits hold for zoom 1 and grow with the zoom, so a width is divided by its
 * zoom before it is held against one. The zoom level is a global, set before the draw that should
 * use it.
 */
#include "main/actions.h"
#include "main/frame_rules.h"
#include "messenger/messenger.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

TEST(FrameColumns, RoomDecidesTheThreadListAndTheSplit) {
    struct Case {
        float width, zoom;
        bool labels, split;
        float rail;
        bool thread_list, narrow;
    };
    // Pairs of rows sit just under and at a limit. 1120 at zoom 2 counts as 560, so the labels
    // take 116 × 2 = 232, while 1118 counts as 559 and they take nothing. What the labels take is
    // gone from the room: 876 − 116 = 760 is just enough for the thread list. Likewise 1525 / 1.25
    // = 1220 has the list beside a split, and 1523.75 / 1.25 = 1219 has not.
    const Case cases[] = {
        // Rail labels take room only from a window at least 560 wide.
        {559, 1, true, false, 0, false, false},
        {560, 1, true, false, 116, false, false},
        {1120, 2, true, false, 232, false, false},
        {1118, 2, true, false, 0, false, false},
        // The thread list needs 760 of room, 1220 beside a split.
        {759, 1, false, false, 0, false, false},
        {760, 1, false, false, 0, true, false},
        {876, 1, true, false, 116, true, false},
        {1219, 1, false, true, 0, false, false},
        {1220, 1, false, true, 0, true, false},
        {1525, 1.25f, false, true, 0, true, false},
        {1523.75f, 1.25f, false, true, 0, false, false},
        // Below 920 of room the split stacks.
        {919, 1, false, true, 0, false, true},
        {920, 1, false, true, 0, false, false},
        {1380, 1.5f, false, true, 0, false, false},
        {1378.5f, 1.5f, false, true, 0, false, true},
    };
    for (const auto& c : cases) {
        // The page and the chosen agent are held fixed, so that width, zoom, labels and split
        // alone decide a row.
        const frame::Columns got = frame::measure({
            .viewport_width = c.width,
            .zoom = c.zoom,
            .rail_labels = c.labels,
            .split_open = c.split,
            .threads_page = true,
            .agent_chosen = true,
        });
        // Exact comparison works for the allowances, as 116 × 1 and 116 × 2 have no rounding in a
        // float.
        EXPECT_EQ(got.rail_allowance, c.rail) << c.width << " × " << c.zoom;
        EXPECT_EQ(got.thread_list_shown, c.thread_list) << c.width << " × " << c.zoom;
        EXPECT_EQ(got.narrow_split, c.narrow) << c.width << " × " << c.zoom;
    }
    // The agents pane's width counts against the room; a secondary pane never lists threads.
    EXPECT_FALSE(frame::measure({.viewport_width = 1031,
                                 .messenger_width = 272,
                                 .threads_page = true,
                                 .agent_chosen = true})
                     .thread_list_shown);
    // 1032 − 272 = 760 just reaches the list's limit; the 1031 above leaves 759.
    EXPECT_TRUE(frame::measure({.viewport_width = 1032,
                                .messenger_width = 272,
                                .threads_page = true,
                                .agent_chosen = true})
                    .thread_list_shown);
    // 2000 is well over both list limits, so only the pane not being the primary one can keep the
    // list away.
    EXPECT_FALSE(
        frame::measure(
            {.viewport_width = 2000, .threads_page = true, .primary = false, .agent_chosen = true})
            .thread_list_shown);
    // No split off the Threads page.
    EXPECT_FALSE(frame::measure({.viewport_width = 500, .split_open = true}).split_shown);
}

// Starts the service and signs in but leaves opening the window to the tests, since they need
// different sizes: 1200 × 700 for the split, 700 × 440 for a menu without room below.
class FrameTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
    }
};

TEST_F(FrameTest, TheSplitSitsBesideOrBelowByRoom) {
    struct Case {
        float width, zoom;
        bool below;
    };
    // The limit of 920 seen through a real window: 1149 / 1.25 = 919.2 puts the split below, 1150
    // / 1.25 = 920 beside.
    const Case cases[] = {
        {919, 1, true}, {920, 1, false}, {1149, 1.25f, true}, {1150, 1.25f, false}};
    open({1200, 700});
    // The split is wired by hand instead of by its key. The peer gets a downgraded handle to its
    // host, and the host gets the peer and the open flag in one change, so it is never left with
    // an open split and no peer.
    auto peer = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    peer.update(cx, [&](Velmora& p, ui::Context<Velmora>&) { p.host = pane.downgrade(); });
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = peer;
        p.split_open = true;
    });
    for (const auto& c : cases) {
        zoom::LEVEL = c.zoom;
        window().resized({c.width, 700});
        draw();
        const auto page = window().bounds_of("page");
        const auto side = window().bounds_of("side-pane");
        ASSERT_TRUE(page && side) << c.width;
        // The side pane may start up to one pixel before the page ends, in either direction.
        if (c.below) {
            EXPECT_GE(side->origin.y, page->origin.y + page->size.height - 1) << c.width;
        } else {
            EXPECT_GE(side->origin.x, page->origin.x + page->size.width - 1) << c.width;
        }
    }
    // The peer draws its own main frame, without rail and thread list, its split pill "Threads".
    EXPECT_TRUE(window().has_text("Threads"));
    // The split's own flag stays on, so it is the page alone that takes the side pane away.
    change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Memory; });
    EXPECT_FALSE(shows("side-pane"));
}

TEST_F(FrameTest, TheAgentsPaneColumnIsDrawnOnlyWhileItTakesItsWidth) {
    struct Case {
        float width, zoom;
        bool on;
        std::optional<float> column;  // its width when drawn
    };
    // The column grows with the zoom, 272 × 1.25 = 340. At a width of 759 it would leave the page
    // 759 − 272 = 487, so it isn't drawn although the flag is on.
    const Case cases[] = {
        {1100, 1, true, 272},
        {1100, 1.25f, true, 340},
        {1100, 1, false, std::nullopt},
        {759, 1, true, std::nullopt},  // the page would have too little room
    };
    open();
    const auto agents = messenger::Messenger::create(cx, *read().client, pane.downgrade());
    // No answer of the service: the cases set the on flag themselves.
    agents.update(cx,
                  [](messenger::Messenger& m, ui::Context<messenger::Messenger>&) { m.poll = {}; });
    for (const auto& c : cases) {
        zoom::LEVEL = c.zoom;
        agents.update(
            cx, [&](messenger::Messenger& m, ui::Context<messenger::Messenger>&) { m.on = c.on; });
        window().resized({c.width, 700});
        // Comes after the zoom, the flag and the width are set, because the bounds below are read
        // with no further draw.
        change([&](Velmora& p, ui::Context<Velmora>&) { p.messenger = agents; });
        const auto column = window().bounds_of("agents-pane");
        // A mismatch ends the test here, so past the continue both the drawn column and the
        // expected width have a value to compare.
        ASSERT_EQ(column.has_value(), c.column.has_value()) << c.width << " × " << c.zoom;
        if (!column) continue;
        EXPECT_EQ(column->size.width, *c.column) << c.width << " × " << c.zoom;
        // The full height of the window at either zoom, so the column is not shortened by a
        // header.
        EXPECT_EQ(column->size.height, 700);
        // The thread list, else the page, starts where the column ends.
        const char* next = shows("sidebar") ? "sidebar" : "pane-content";
        EXPECT_EQ(window().bounds_of(next)->origin.x, column->origin.x + *c.column);
    }
}

TEST_F(FrameTest, ComingToThreadsFocusesTheComposerOnlyFromThePaneItself) {
    open();
    struct Case {
        View from, to;
        bool pane_focused, composer;
    };
    // The second row makes the same move as the first with the window blurred, which shows that
    // the pane takes no focus it didn't already have. The last two rows hold the focus but don't
    // arrive at Threads.
    const Case cases[] = {
        {View::Memory, View::Threads, true, true},
        {View::Memory, View::Threads, false, false},
        {View::Threads, View::Inbox, true, false},
        {View::Routines, View::Routines, true, false},
    };
    for (const auto& c : cases) {
        // The starting page is set before the focus, so whatever this change does to the focus is
        // overwritten ahead of the move under test.
        change([&](Velmora& p, ui::Context<Velmora>&) { p.page = c.from; });
        ui::FocusHandle elsewhere;
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            if (c.pane_focused) p.focus.focus(window());
        });
        if (!c.pane_focused) window().blur();
        draw();
        change([&](Velmora& p, ui::Context<Velmora>&) { p.page = c.to; });
        draw();
        const bool in_composer = composer_focused();
        EXPECT_EQ(in_composer, c.composer) << int(c.from) << "→" << int(c.to);
    }
}

TEST_F(FrameTest, TheHeaderNamesTheAgentAndTheThread) {
    open();
    const std::string first = read().agents.front();
    struct Case {
        std::optional<std::string> agent;
        std::map<std::string, std::string> labels;
        std::optional<std::string> thread;
        View page;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {std::nullopt, {}, std::nullopt, View::Threads, {"No agent", "New thread", "Split"}, {}},
        {first, {{first, "Scout"}}, std::string("no-such"), View::Threads, {"Scout", "Thread"}, {}},
        {first, {}, std::nullopt, View::Threads, {first}, {}},
        {first, {}, std::nullopt, View::Memory, {"Memory"}, {"Split", "New thread"}},
        {first, {}, std::nullopt, View::Routines, {"Routines"}, {"Split"}},
    };
    for (const auto& c : cases) {
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.agent = c.agent;
            p.labels = c.labels;
            p.thread = c.thread;
            p.page = c.page;
            // Set together with the page, so no row leaves the pane with a page that differs from
            // its previous one.
            p.previous_page = c.page;
        });
        for (const auto& t : c.texts) EXPECT_TRUE(window().has_text(t)) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(window().has_text(t)) << t;
    }
    // An empty label is shown empty, the offline chip on every page with a header.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.labels = {{first, ""}};
        p.offline = true;
    });
    // A label that is present but empty counts as a label; only a missing one falls back to the
    // id, as in the third row above.
    EXPECT_EQ(read().label(first), "");
    EXPECT_TRUE(window().has_text("Offline · trying again"));
    // The page is still Routines from the last row, where there is no split pill, so the new
    // wording can only be seen after the next change.
    change([&](Velmora& p, ui::Context<Velmora>&) { p.split_open = true; });
    change([&](Velmora& p, ui::Context<Velmora>&) { p.page = View::Threads; });
    EXPECT_TRUE(window().has_text("Hide split"));
}

TEST_F(FrameTest, TheComposerKeepsADraftForEachConversation) {
    open();
    const auto threads = read().threads;
    ASSERT_GE(threads.size(), 2u);
    // The first draft is typed without opening a thread, so the steps below hold only if the pane
    // starts on threads[0].
    ASSERT_EQ(read().thread, threads[0].rkey);
    draw();
    type_into_composer("for the first thread");
    const auto composer_text = [&] { return read().composer.read(cx).text(); };
    struct Step {
        const char* name;
        std::function<void(Velmora&, ui::Context<Velmora>&)> go;
        std::string shown;
        const char* typed;  // then typed over it, when given
    };
    // The steps build on each other and can't be reordered. "for home" is typed in the first step,
    // lies unseen through three others, and returns in the fifth, because Home and a Threads page
    // with no thread open share one destination.
    const Step steps[] = {
        {"Home has its own", [](Velmora& p, auto&) { p.page = View::Home; }, "", "for home"},
        {"back to the thread", [](Velmora& p, auto&) { p.page = View::Threads; },
         "for the first thread", nullptr},
        {"another thread", [&](Velmora& p, auto& c) { p.open_at(threads[1].rkey, false, c); }, "",
         nullptr},
        {"Memory has no composer", [](Velmora& p, auto&) { p.page = View::Memory; }, "", nullptr},
        {"a new thread writes where Home does",
         [](Velmora& p, auto&) {
             // Page and thread change together, so the pane doesn't pass through Threads with the
             // second thread still open and load that thread's draft on the way.
             p.page = View::Threads;
             p.thread.reset();
         },
         "for home", nullptr},
        {"the first thread again",
         [&](Velmora& p, auto& c) { p.open_at(threads[0].rkey, false, c); }, "for the first thread",
         nullptr},
    };
    for (const auto& step : steps) {
        change(step.go);
        EXPECT_EQ(composer_text(), step.shown) << step.name;
        // Typed only after the check, so the text goes to the destination just reached and is what
        // a later step finds there.
        if (step.typed) type_into_composer(step.typed);
    }
}

TEST_F(FrameTest, TheAgentMenuOpensBelowTheSwitcherAndClosesOnAPressOutside) {
    open();
    const std::vector<std::string> agents = read().agents;
    ASSERT_GE(agents.size(), 2u);
    cx.click(window(), "switcher");
    draw();
    ASSERT_TRUE(shows("agent-menu"));
    const auto menu = *window().bounds_of("agent-menu");
    const auto wrap = *window().bounds_of("switcher-wrap");
    EXPECT_EQ(menu.size.width, 288);
    EXPECT_LE(menu.size.height, 360);
    // The 36 is counted from the top of the switcher's wrapper, not from its bottom edge.
    EXPECT_EQ(menu.origin.y, wrap.origin.y + 36);
    EXPECT_EQ(menu.origin.x, wrap.origin.x);
    for (const auto& id : agents) EXPECT_TRUE(shows("agent-" + id)) << id;
    // A press inside (on its padding) keeps it; the composer's plus swaps menus; the
    // switcher swaps back, and closes its own menu.
    cx.click(window(), menu.origin + ui::Point{2, 2});
    draw();
    EXPECT_TRUE(shows("agent-menu"));
    // This press is outside the open menu and on a button at once: it has to close the one menu
    // and still open the other.
    cx.click(window(), "attach");
    draw();
    EXPECT_FALSE(shows("agent-menu"));
    EXPECT_TRUE(shows("plus-menu"));
    const auto plus = *window().bounds_of("plus-menu");
    // The plus menu opens upwards, ending no lower than the top of its button.
    EXPECT_LE(plus.origin.y + plus.size.height, window().bounds_of("attach")->origin.y);
    cx.click(window(), "switcher");
    draw();
    EXPECT_TRUE(shows("agent-menu"));
    EXPECT_FALSE(shows("plus-menu"));
    // The switcher also lies outside its menu. If the press closed the menu and the click then
    // toggled it, it would be open again after the draw.
    cx.click(window(), "switcher");
    draw();
    EXPECT_FALSE(shows("agent-menu"));
    cx.click(window(), "switcher");
    draw();
    EXPECT_TRUE(shows("agent-menu"));
    cx.click(window(), window().bounds_of("log")->center());
    draw();
    EXPECT_FALSE(shows("agent-menu"));
    // The pane's state is checked too, since a menu that was merely not drawn would come back with
    // a later draw.
    EXPECT_FALSE(read().menu);
    // A row chooses its agent and closes the menu.
    cx.click(window(), "switcher");
    draw();
    // A row other than the first is chosen, which is why two agents are required at the start.
    cx.click(window(), "agent-" + agents[1]);
    draw();
    EXPECT_EQ(read().agent, agents[1]);
    EXPECT_FALSE(shows("agent-menu"));
}

TEST_F(FrameTest, TheAgentMenuOpensUpwardsWhereTheWindowEndsBelow) {
    // A short window too narrow for a side-by-side split: the peer pane sits in the lower half,
    // and its menu (agents, model and permissions) has more room above its switcher than below.
    open({700, 440});
    // Keystrokes go to what has the focus, so the pane is focused and drawn before cmd-d can reach
    // it.
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
    draw();
    cx.simulate_keystrokes(window(), "cmd-d");
    draw();
    ASSERT_TRUE(read().peer);
    const auto side = *window().bounds_of("side-pane");
    // Proves that the split is stacked; beside the page, the side pane would start near the top of
    // the window.
    ASSERT_GT(side.origin.y, 100);
    // The peer is an entity of its own, so its menu is set on it directly and it has to announce
    // the change itself to be drawn again.
    read().peer->update(cx, [](Velmora& p, ui::Context<Velmora>& c) {
        p.menu = PaneMenu{PaneMenu::Which::Agent, PaneMenu::Page::Main};
        c.notify();
    });
    draw();
    ASSERT_TRUE(shows("agent-menu"));
    const auto menu = *window().bounds_of("agent-menu");
    EXPECT_EQ(menu.size.width, 288);
    EXPECT_GE(menu.origin.y, 0);
    // It ends above the peer's header, as far above its switcher as it would hang below it.
    EXPECT_LE(menu.origin.y + menu.size.height, side.origin.y);
    // Together with the line above this holds the menu's lower edge to a band of 36: with a side
    // pane starting at 220, it must end between 184 and 220.
    EXPECT_GE(menu.origin.y + menu.size.height, side.origin.y - 36);
    // The primary's menu, with room below, still opens downwards.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.menu = PaneMenu{PaneMenu::Which::Agent, PaneMenu::Page::Main};
    });
    // Both panes draw their menu under the same id, so the peer's has to be closed before the
    // lookup below can only mean the primary's.
    read().peer->update(cx, [](Velmora& p, ui::Context<Velmora>& c) {
        p.menu.reset();
        c.notify();
    });
    draw();
    ASSERT_TRUE(shows("agent-menu"));
    EXPECT_EQ(window().bounds_of("agent-menu")->origin.y,
              window().bounds_of("switcher-wrap")->origin.y + 36);
}

}  // namespace
}  // namespace pane_test
