/*
 * Checks the agents pane: its poll, the markers that tell read from unread threads, its search,
 * its rows and their pictures. The tests run a local service and a pane in a window, and start()
 * creates the messenger and lets its first answer come in. After that they either move the clock
 * for real requests or hand made-up rows to answer(). Answers carry a generation number, and one
 * older than the messenger's current number is dropped. Markers and the on switch are saved per
 * account, so some tests write settings before start() reads them.
 */
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "messenger/messenger.h"
#include "preferences/preferences.h"
#include "window_fixture.h"

using namespace pane_test;
using namespace std::chrono_literals;

namespace {

class MessengerTest : public PaneWindowTest {
protected:
    void SetUp() override {
        // The keys must be bound for the tests that send enter and escape. No pane is made here:
        // tests call start() themselves, so that they can put settings or faults in place first.
        input::bind_keys(cx);
        start_service(service_options());
    }
    // Called from SetUp(), when the object is fully built, so a derived fixture's override is
    // reached.
    virtual devservice::Options service_options() { return {}; }

    // A signed-in pane in a window, its agents pane made as the approvals watch makes it, with
    // the account's did.
    void start() {
        signed_in_pane();
        open();
        // The messenger gets a client of its own that carries the account's did, and a weak handle
        // to the pane that owns it. The draw() that follows lets the first answer arrive.
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            p.messenger = messenger::Messenger::create(
                c, api::Client(api::Login{url(), kDid, kKey, "dev.velmora.test", ""}),
                c.weak_entity());
        });
        draw();
    }
    // The pane must have a messenger by then: the optional is read without a check.
    ui::Entity<messenger::Messenger> agents() { return *read().messenger; }
    const messenger::Messenger& m() { return agents().read(cx); }
    template <class F>
    void with_agents(F&& fn) {
        agents().update(
            cx, [&](messenger::Messenger& a, ui::Context<messenger::Messenger>& c) { fn(a, c); });
    }
    // Applies a made-up answer as the newest one.
    void answer(bool on, std::vector<api::MessengerRow> rows) {
        with_agents([&](messenger::Messenger& a, ui::Context<messenger::Messenger>& c) {
            // Raising the generation as the answer is applied makes it the newest, so a refresh
            // still under way can't overwrite these rows later.
            a.set(api::Messenger{on, std::move(rows)}, ++a.generation, c);
        });
        draw();
    }
    // The reference points into the messenger's rows, so copy what you need before calling
    // answer(). An unknown name throws, as there is no row to return.
    const api::MessengerRow& row(const std::string& name) {
        for (const auto& r : m().rows)
            if (r.name == name) return r;
        throw std::runtime_error("no row " + name);
    }
    api::Json pictures(const api::Json& rules = nullptr) {
        // The port is whatever follows the last colon of the service's address. Without rules this
        // reads the picture counts; with rules it sets them.
        httplib::Client http("127.0.0.1", std::stoi(url().substr(url().rfind(':') + 1)));
        auto got = rules.is_null() ? http.Get("/dev/pictures")
                                   : http.Post("/dev/pictures", rules.dump(), "application/json");
        EXPECT_TRUE(got && got->status == 200);
        return got ? api::Json::parse(got->body) : api::Json();
    }
    // The service writes a request's log line after its answer: give it a moment to catch up.
    std::size_t logged(const std::string& fragment) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return requests(fragment);
    }
    std::optional<api::Json> saved(const std::string& key) {
        const auto all = setting(key);
        // The setting is an object with one entry per account, so a value saved for another
        // account reads as none.
        if (!all || !all->contains(kDid)) return std::nullopt;
        return (*all)[kDid];
    }
};

api::MessengerRow made(std::string name, std::string label, std::optional<std::string> thread,
                       std::optional<std::string> incoming) {
    api::MessengerRow r;
    r.name = std::move(name);
    r.label = std::move(label);
    // Built from r.name and not from the parameter, which has been moved from by now. A row "a"
    // gets the handle "a.example".
    r.handle = r.name + ".example";
    r.line = "Hello";
    r.thread = std::move(thread);
    r.incoming = std::move(incoming);
    return r;
}

TEST_F(MessengerTest, PollsEveryFiveSecondsWhileAWindowIsActiveAndThePaneIsShown) {
    start();
    EXPECT_EQ(logged("messenger.get"), 1u);
    EXPECT_TRUE(m().loaded);
    EXPECT_EQ(m().rows.size(), 3u);
    // Five seconds of the test's clock make one poll, so the count goes from 1 to 2.
    cx.advance_clock(5s);
    EXPECT_EQ(logged("messenger.get"), 2u);

    window().set_active(false);
    cx.advance_clock(5s);
    EXPECT_EQ(logged("messenger.get"), 2u) << "no active window";
    // Made active again before the pane is suspended, so the next check tests just that one
    // condition.
    window().set_active(true);

    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.suspended = true; });
    cx.advance_clock(5s);
    EXPECT_EQ(logged("messenger.get"), 2u) << "parked";
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.suspended = false; });
    cx.advance_clock(5s);
    EXPECT_EQ(logged("messenger.get"), 3u);

    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.messenger.reset(); });
    // Two poll intervals, so a poll that outlived the messenger would be counted.
    cx.advance_clock(10s);
    EXPECT_EQ(logged("messenger.get"), 3u) << "the poll ends with the agents pane";
}

TEST_F(MessengerTest, OnlyTheNewestRefreshIsAppliedAndFailuresChangeNothing) {
    start();
    const auto before = m().rows;
    with_agents([&](messenger::Messenger& a, ui::Context<messenger::Messenger>& c) {
        // The number is taken before refresh() moves on to a newer one, so the made-up row "x"
        // comes in as an outdated answer. The failure after it has the current number and still
        // must not touch the rows.
        const std::uint64_t older = a.generation;
        a.refresh(c);  // a newer refresh is under way
        a.set(api::Messenger{true, {made("x", "X", "t", "1")}}, older, c);
        a.set(api::unexpected(api::Failure("down")), a.generation, c);
    });
    EXPECT_EQ(m().rows, before);
    // Now the refresh itself is answered, with the same rows as before.
    cx.run_until_parked();
    EXPECT_EQ(m().rows, before);
    faults({{"unavailable", 1}, {"only", "messenger.get"}});
    cx.advance_clock(5s);
    EXPECT_EQ(m().rows, before) << "an unreachable service keeps the rows";
}

TEST_F(MessengerTest, TheFirstAnswerSwitchesOnSeedsTheMarkersAndHidesTheThreadList) {
    start();
    EXPECT_TRUE(m().on);
    EXPECT_FALSE(read().sidebar_shown);
    EXPECT_EQ(saved("messenger"), api::Json(true));
    ASSERT_TRUE(m().read);
    const api::Json markers = saved("messengerRead").value_or(nullptr);
    // Markers are kept by agent name. Of the three rows two have a thread, so there are two
    // markers and nothing counts as unread at first.
    EXPECT_EQ(markers.size(), 2u) << markers.dump() << ": quill has no thread, so no marker";
    for (const auto& r : m().rows) EXPECT_FALSE(m().unread(r)) << r.name;

    // Juniper's thread gets a new message: unread until it is open on the Threads page.
    std::vector<api::MessengerRow> rows = m().rows;
    // The marker still holds the earlier message, so a different incoming value makes the row
    // unread.
    rows[1].incoming = "99";
    const std::string thread = *rows[1].thread;
    answer(true, rows);
    EXPECT_TRUE(m().unread(row("juniper")));
    EXPECT_TRUE(shows("m-dot-juniper"));
    // Agent and thread already match the row here; the page is what is left to decide whether the
    // thread has been read.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.agent = "juniper";
        p.thread = thread;
        p.page = View::Memory;
    });
    EXPECT_TRUE(m().unread(row("juniper"))) << "only the Threads page reads a thread";
    change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Threads; });
    EXPECT_FALSE(m().unread(row("juniper")));
    EXPECT_FALSE(shows("m-dot-juniper"));
    cx.run_until_parked();
    // A marker is the thread and its newest incoming message, joined by a slash.
    EXPECT_EQ(saved("messengerRead").value_or(nullptr)["juniper"], thread + "/99");
}

TEST_F(MessengerTest, AnAnswerWithTheAgentsPaneOffSeedsNothingUntilItIsOn) {
    start();
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>&) {
        // start() has already taken an answer and seeded the markers, so they are removed to get
        // back to the state before it.
        a.read.reset();
        a.rows.clear();
    });
    answer(false, {made("a", "A", "t1", "1")});
    EXPECT_FALSE(m().read);
    EXPECT_EQ(saved("messenger"), api::Json(false));
    EXPECT_FALSE(m().unread(row("a"))) << "markers not known yet: nothing is unread";
    EXPECT_TRUE(read().sidebar_shown);
    answer(true, {made("a", "A", "t1", "2"), made("b", "B", "t2", "1")});
    ASSERT_TRUE(m().read);
    // Both rows have a thread and get a marker, including "a", whose message changed from 1 to 2
    // while the markers were not known.
    EXPECT_EQ(m().read->size(), 2u);
    EXPECT_FALSE(read().sidebar_shown);
}

TEST_F(MessengerTest, MarkersComeBackFromTheSettingsAndTheNewestSaveWins) {
    // Has to be written before start(), as the messenger takes its markers from the settings when
    // it is made. "stale/1" matches no current thread, which makes juniper unread.
    preferences::set_for("messengerRead", kDid, {{"juniper", "stale/1"}});
    start();
    ASSERT_TRUE(m().read);
    EXPECT_EQ(m().read->at("juniper"), "stale/1");
    EXPECT_TRUE(m().unread(row("juniper")));
    EXPECT_FALSE(m().unread(row("quill")));
    EXPECT_FALSE(m().unread(row("atlas"))) << "its thread is open, so it was marked read";
    EXPECT_EQ(m().read->at("atlas"), *row("atlas").thread + "/" + *row("atlas").incoming);

    // Two saves in quick succession, and two written out of order.
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>& c) {
        a.save("messengerRead", {{"atlas", "first"}}, c);
        a.save("messengerRead", {{"atlas", "second"}}, c);
    });
    cx.run_until_parked();
    EXPECT_EQ(saved("messengerRead").value_or(nullptr)["atlas"], "second");
    // The last argument orders the writes. 999'999 is written after 1'000'000 but is the older of
    // the two, so it is dropped.
    messenger::write_setting("messengerRead", kDid, {{"atlas", "newer"}}, 1'000'000);
    messenger::write_setting("messengerRead", kDid, {{"atlas", "older"}}, 999'999);
    EXPECT_EQ(saved("messengerRead").value_or(nullptr)["atlas"], "newer");
}

TEST_F(MessengerTest, MarkersThatAreNotAllTextAreNotTaken) {
    // A marker has to be text and the switch a boolean. The number 7 and the text "yes" are
    // neither, so the messenger starts without markers and switched off.
    preferences::set_for("messengerRead", kDid, {{"atlas", 7}});
    preferences::set_for("messenger", kDid, "yes");
    signed_in_pane();
    const auto agents = messenger::Messenger::create(
        cx, api::Client(api::Login{url(), kDid, kKey, "h", ""}), pane.downgrade());
    EXPECT_FALSE(agents.read(cx).read);
    EXPECT_FALSE(agents.read(cx).on);
}

TEST_F(MessengerTest, TheSearchMatchesLabelsAndHandlesAndEscapeEmptiesIt) {
    start();
    answer(true, {made("r1", "Router", "t", "1"), made("zed", "Zed", "t", "1"),
                  made("ro-name", "Other", "t", "1")});
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>&) {
        // The three rows tell the searched fields apart: r1 matches "ro" by its label Router, zed
        // by this handle, and ro-name by nothing but its name.
        a.rows[1].handle = "robin.example";
        a.rows[2].handle = "other.example";
    });
    const auto search = m().search;
    const auto type = [&](const std::string& text) {
        search.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
            input.set_text(text, window(), icx);
        });
        draw();
    };
    // Spaces around the search text and capitals make no difference to the matches.
    type("  Ro ");
    std::vector<std::string> names;
    for (const auto& r : m().shown(cx)) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "zed"})) << "the name is not searched";
    EXPECT_TRUE(shows("m-row-r1"));
    EXPECT_FALSE(shows("m-row-ro-name"));

    type("nothing like it");
    EXPECT_TRUE(window().has_text("No agents match"));
    // Keystrokes go to whatever has the focus, so the search needs it before enter and escape are
    // sent.
    search.read(cx).focus_handle.focus(window());
    draw();
    cx.simulate_keystrokes(window(), "enter");
    draw();
    EXPECT_EQ(read().agent, "atlas") << "Enter without a match opens nothing";
    cx.simulate_keystrokes(window(), "escape");
    draw();
    // Escape does two things: it empties the search, which brings the rows back, and it moves the
    // focus to the composer.
    EXPECT_EQ(search.read(cx).text(), "");
    EXPECT_TRUE(composer_focused());
    EXPECT_FALSE(window().has_text("No agents match"));
    EXPECT_TRUE(shows("m-row-ro-name"));
}

TEST_F(MessengerTest, EnterInTheSearchOpensTheFirstMatch) {
    start();
    const auto search = m().search;
    search.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        input.set_text("juni", window(), icx);
    });
    search.read(cx).focus_handle.focus(window());
    draw();
    cx.simulate_keystrokes(window(), "enter");
    draw();
    EXPECT_EQ(read().agent, "juniper");
    // Enter opens the agent together with the latest thread of its row, not the agent alone.
    EXPECT_EQ(read().thread, row("juniper").thread);
    EXPECT_EQ(read().page, View::Threads);
}

TEST_F(MessengerTest, TheEmptyNotesWaitForTheFirstAnswer) {
    faults({{"latencyMs", 300}, {"only", "messenger.get"}});
    signed_in_pane();
    open();
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.messenger = messenger::Messenger::create(c, *p.client, c.weak_entity());
    });
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>&) {
        // Switched on by hand with the poll dropped, which holds the pane in the state before any
        // answer. It must draw its frame and search there, but not claim that there are no agents.
        a.on = true;
        a.poll = {};  // no answer comes
    });
    draw();
    EXPECT_TRUE(shows("agents-top"));
    EXPECT_TRUE(shows("new-agent"));
    EXPECT_TRUE(shows("agents-search"));
    EXPECT_FALSE(window().has_text("No agents yet"));
    answer(true, {});
    EXPECT_TRUE(window().has_text("No agents yet"));
}

TEST_F(MessengerTest, RowsShowTheirStateAndTheirButtonsDoTheirOwnThing) {
    start();
    std::vector<api::MessengerRow> rows = m().rows;
    // The rows come as atlas, juniper and quill. Running draws a ring and waiting doesn't, and the
    // third gets a name full of characters that have a meaning in a web address.
    rows[0].state = state::Activity::Running;
    rows[1].state = state::Activity::Waiting;
    rows[2].name = "a/b?c#d";
    answer(true, rows);
    EXPECT_TRUE(shows("m-ring-atlas"));
    EXPECT_FALSE(shows("m-ring-juniper"));
    EXPECT_TRUE(shows("m-more-atlas"));
    EXPECT_FALSE(shows("m-more-a/b?c#d")) << "no recent threads, no caret";

    // The caret expands the card without opening the agent.
    cx.move_mouse(window(), window().bounds_of("m-row-juniper")->center());
    draw();
    cx.click(window(), "m-more-juniper");
    draw();
    EXPECT_TRUE(m().expanded.contains("juniper"));
    EXPECT_TRUE(shows("m-all-juniper"));
    EXPECT_TRUE(shows("m-th-juniper-" + *row("juniper").thread));
    EXPECT_EQ(read().agent, "atlas");

    // Settings open the agent's page, its name kept to one path segment.
    cx.move_mouse(window(), window().bounds_of("m-row-a/b?c#d")->center());
    draw();
    cx.click(window(), "m-settings-a/b?c#d");
    draw();
    ASSERT_FALSE(cx.test_services().opened_urls.empty());
    // The slash, question mark and hash become %2F, %3F and %23. Left as they are, they would
    // split the name into further path segments, a query and a fragment.
    EXPECT_EQ(cx.test_services().opened_urls.back(), url() + "/agents/a%2Fb%3Fc%23d/settings");
    EXPECT_EQ(read().agent, "atlas");

    // A recent thread opens in the pane, and marks the row current.
    cx.click(window(), "m-th-juniper-" + *row("juniper").thread);
    draw();
    EXPECT_EQ(read().agent, "juniper");
    EXPECT_EQ(read().thread, row("juniper").thread);
}

TEST_F(MessengerTest, InitialsAreTheFirstLetterOrDigitInCapitals) {
    start();
    // Capitals can take more letters than the original: "ß" becomes "SS". The label "?!" has no
    // letter or digit and gets "A".
    answer(true, {made("a", "éclair", {}, {}), made("b", "9 lives", {}, {}),
                  made("c", "ßeta", {}, {}), made("d", "?!", {}, {})});
    for (const char* initial : {"É", "9", "SS", "A"})
        EXPECT_TRUE(window().has_text(initial)) << initial;
}

TEST_F(MessengerTest, AllThreadsShowsTheAgentsListAndTheRowOpensItsLatestThread) {
    start();
    cx.click(window(), "m-row-juniper");
    draw();
    EXPECT_EQ(read().agent, "juniper");
    EXPECT_EQ(read().thread, row("juniper").thread);
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>& c) {
        // Opens the card directly, since the row for all threads is drawn only in an expanded
        // card.
        a.expanded.insert("atlas");
        c.notify();
    });
    draw();
    cx.click(window(), "m-all-atlas");
    draw();
    EXPECT_EQ(read().agent, "atlas");
    EXPECT_EQ(read().page, View::Threads);
}

TEST_F(MessengerTest, OpenInKeepsTheAgentOrSwitchesWithTheThread) {
    start();
    // A copy taken before the call, to compare with the thread the pane holds afterwards.
    const std::optional<std::string> open = read().thread;
    change([](Velmora& p, ui::Context<Velmora>& c) {
        p.page = View::Memory;
        p.open_in("atlas", std::nullopt, c);
    });
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_EQ(read().thread, open) << "the current agent without a thread only shows Threads";

    const std::string thread = *row("juniper").thread;
    change([&](Velmora& p, ui::Context<Velmora>& c) { p.open_in("juniper", thread, c); });
    cx.run_until_parked();
    EXPECT_EQ(read().agent, "juniper");
    EXPECT_EQ(read().thread, thread);
    // The two checks belong together: switching agents loads that agent's list, and the list's
    // arrival must not replace the thread that was asked for.
    EXPECT_FALSE(read().threads.empty()) << "the agent's list was loaded";
    EXPECT_EQ(read().thread, thread) << "and did not open another thread";
}

TEST_F(MessengerTest, TheFirstAnswerPrefetchesTheRowsLatestThreads) {
    start();
    EXPECT_TRUE(m().prefetch.has_value());
    cx.advance_clock(500ms);
    // The cache is keyed by agent and thread. Nothing has opened juniper here, so the entry can
    // only come from the prefetch.
    EXPECT_TRUE(read().turns_cache.contains({"juniper", *row("juniper").thread}));
}

TEST_F(MessengerTest, AChangeRefreshesNowWhileTheAgentsPaneIsOn) {
    start();
    const std::size_t before = logged("messenger.get");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.messenger_changed(c); });
    // The clock isn't moved, so the one extra request comes from the change and not from the poll.
    cx.run_until_parked();
    EXPECT_EQ(logged("messenger.get"), before + 1);
    with_agents([](messenger::Messenger& a, ui::Context<messenger::Messenger>&) { a.on = false; });
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.messenger_changed(c); });
    cx.run_until_parked();
    EXPECT_EQ(logged("messenger.get"), before + 1);
}

TEST_F(MessengerTest, AvatarPathsOutsideTheAvatarFolderAreNeverFetched) {
    start();
    std::vector<api::MessengerRow> rows = {made("a", "A", {}, {}), made("b", "B", {}, {}),
                                           made("c", "C", {}, {})};
    // The first path is the folder's name without anything in it, and the second has the folder
    // further down. Just the third begins with "/avatar/", so it is the one request the service
    // may see.
    rows[0].avatar = "/avatar";
    rows[1].avatar = "/img/avatar/x";
    rows[2].avatar = "/avatar/c";
    pictures({{"holdMs", 0}});
    answer(true, rows);
    cx.run_until_parked();
    EXPECT_EQ(pictures()["served"], api::Json::array({"/avatar/c"}));
    EXPECT_FALSE(m().pictures.contains("/avatar"));
    EXPECT_TRUE(m().pictures.at("/avatar/c").has_value());
}

// A world of nine agents, so that their avatars come in two chunks.
class ManyAgents : public MessengerTest {
    devservice::Options service_options() override {
        api::Json world = api::Json::parse(devservice::builtin_fixture());
        for (int i = 0; i < 6; ++i) {
            // The fixture's third agent is copied six times, with an id, label and did of its own
            // each time, which makes 3 + 6 = 9 agents.
            api::Json agent = world["agents"][2];
            agent["id"] = "extra" + std::to_string(i);
            agent["label"] = "Extra " + std::to_string(i);
            agent["did"] = "did:plc:extra" + std::to_string(i);
            world["agents"].push_back(agent);
        }
        devservice::Options options;
        options.fixture = world.dump();
        return options;
    }
};

TEST_F(ManyAgents, AvatarsLoadSixAtATime) {
    // Set before start(), so that the pictures are already held back for 100 ms when they are
    // first asked for. Requests then overlap, and the service can tell how many it had at once.
    pictures({{"holdMs", 100}});
    start();
    cx.run_until_parked();
    const api::Json stats = pictures();
    // Nine pictures go as six and then three, so six is the most at one time, and none may be
    // missing at the end.
    EXPECT_EQ(stats["most"], 6);
    EXPECT_EQ(stats["served"].size(), 9u);
    EXPECT_EQ(m().pictures.size(), 9u);
    for (const auto& [path, picture] : m().pictures) EXPECT_TRUE(picture) << path;
}

}  // namespace
