/*
 * Exercises the pane's navigation and background work against a local test service: switching
 * pages and agents, opening and prefetching threads, saving the launch setting, polling approvals,
 * stopping a run and undoing a failed change. A typical test changes the pane inside with_pane,
 * checks what holds at once, then lets queued tasks run with run_until_parked and checks what the
 * answers did. Where a delay matters, the test clock is moved by hand to one millisecond short of
 * it and then onto it.
 */
#include "pane_fixture.h"
#include "preferences/preferences.h"

#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace pane_test {
namespace {

api::Login saved_login(const std::string& url) { return api::Login{url, kDid, kKey, "", ""}; }

TEST_F(PaneTest, ShowingAPageClosesWhatFloatsAndLoadsItsData) {
    start_service();
    signed_in_pane();
    // at_once is checked before any queued task runs, loaded after the service has answered.
    struct Case {
        View view;
        bool find_kept;
        std::function<bool(const Velmora&)> at_once, loaded;
    };
    // Home keeps showing its old greeting until the new one arrives, whereas Memory and Routines
    // are emptied at once so the old content is not shown while loading. Only Threads keeps the
    // find bar.
    const Case cases[] = {
        {View::Home, false, [](const Velmora& p) { return p.home && p.home->greeting == "before"; },
         [](const Velmora& p) { return p.home && p.home->greeting == "Good to see you, Dev."; }},
        {View::Memory, false, [](const Velmora& p) { return !p.memory; },
         [](const Velmora& p) { return p.memory && p.memory->size() == 3; }},
        {View::Routines, false, [](const Velmora& p) { return !p.routines; },
         [](const Velmora& p) { return p.routines && !p.routines->empty(); }},
        {View::Threads, true, [](const Velmora&) { return true; },
         [](const Velmora&) { return true; }},
    };
    for (const auto& c : cases) {
        // Everything is filled in or opened first, so that each page's handling of old data and
        // each closed overlay is visible as a change.
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.home = api::Home{"before", {}, {}};
            p.memory.emplace();
            p.routines.emplace();
            p.palette = palette::Open{};
            p.menu = PaneMenu{};
            p.kiln.menu = true;
            p.find = find::Find{};
            p.account_menu = true;
            p.show(c.view, pcx);
        });
        const Velmora& p = read();
        const int view = static_cast<int>(c.view);
        EXPECT_EQ(p.page, c.view) << view;
        EXPECT_FALSE(p.palette || p.menu || p.kiln.menu || p.account_menu) << view;
        EXPECT_EQ(p.find.has_value(), c.find_kept) << view;
        EXPECT_TRUE(c.at_once(p)) << view;
        cx.run_until_parked();
        EXPECT_TRUE(c.loaded(read())) << view;
    }
}

// The service runs but nobody signs in, so show has no client to load with: the page field
// changes, with neither a redraw nor a request.
TEST_F(PaneTest, WithoutAClientShowOnlyMovesThePage) {
    start_service();
    const int before = redraws;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
    cx.run_until_parked();
    EXPECT_EQ(read().page, View::Home);
    EXPECT_EQ(redraws, before);
    EXPECT_EQ(requests("home.get"), 0u);
}

TEST_F(PaneTest, ASecondaryPaneShowsPagesOnItsHost) {
    start_service();
    signed_in_pane();
    auto secondary =
        cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    secondary.update(cx, [&](Velmora& s, ui::Context<Velmora>& c) {
        // With a host set, show acts on the host: the fixture's pane moves to Inbox and the
        // secondary stays on Threads.
        s.host = pane.downgrade();
        s.show(View::Inbox, c);
    });
    cx.run_until_parked();
    EXPECT_EQ(read().page, View::Inbox);
    EXPECT_EQ(secondary.read(cx).page, View::Threads);
}

TEST_F(PaneTest, ChoosingAnAgent) {
    start_service();
    signed_in_pane();
    ASSERT_EQ(read().thread, "3kzatlas0001");  // the first listed thread opened
    ASSERT_TRUE(read().picker);

    // The current agent again: a redraw, nothing reset or reloaded.
    const int before = redraws;
    // The generation moves when a newer thread list replaces an older one, so an equal value means
    // no reload was started.
    const auto generation = read().list_generation;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // Left open to show that choosing the current agent still closes the menu.
        p.menu = PaneMenu{};
        p.choose_agent("atlas", c);
    });
    cx.run_until_parked();
    EXPECT_GT(redraws, before);
    EXPECT_EQ(read().thread, "3kzatlas0001");
    EXPECT_EQ(read().list_generation, generation);
    EXPECT_FALSE(read().menu);

    // Another agent while on Memory: the chat resets, its list and the page load for it.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.show(View::Memory, c);
        p.palette = palette::Open{};
    });
    // Lets Memory finish loading first; otherwise finding it empty after the switch would prove
    // nothing.
    cx.run_until_parked();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent("juniper", c); });
    // These hold before any task runs: the old agent's thread, list and page data are gone before
    // the new agent's answers arrive.
    EXPECT_FALSE(read().thread);
    EXPECT_TRUE(read().threads.empty());
    EXPECT_FALSE(read().picker);
    EXPECT_FALSE(read().palette);
    EXPECT_FALSE(read().memory);
    cx.run_until_parked();
    EXPECT_EQ(read().agent, "juniper");
    ASSERT_EQ(read().threads.size(), 1u);
    EXPECT_EQ(read().threads[0].rkey, "3kzjunip0001");
    // Memory was the page on show, so it is loaded again for the new agent along with the thread
    // list.
    ASSERT_TRUE(read().memory);
}

// Answers that belong to an older sign-in, agent, page or list change nothing, failures included.
TEST_F(PaneTest, LateAnswersAreDropped) {
    // act starts a load and makes it out of date within one update, so the answer can only arrive
    // after the change. unchanged then looks for traces of it.
    struct Case {
        const char* name;
        api::Json faults;
        std::function<void(Velmora&, ui::Context<Velmora>&)> act;
        std::function<bool(const Velmora&)> unchanged;
    };
    // The failing cases use an unauthorized reply because a failure taken as current would be seen
    // in the client or the notice; both must stay as they were.
    const Case cases[] = {
        {"home load, then sign-out",
         {},
         [](Velmora& p, ui::Context<Velmora>& c) {
             p.show(View::Home, c);
             p.sign_out(c);
         },
         [](const Velmora& p) { return !p.home && !p.notice && !p.client; }},
        {"failing memory load, then another page",
         {{"unauthorized", 1}, {"only", "describe"}},
         [](Velmora& p, ui::Context<Velmora>& c) {
             p.show(View::Memory, c);
             p.show(View::Routines, c);
         },
         [](const Velmora& p) { return p.client && !p.notice && !p.memory && p.routines; }},
        {"failing memory load, then another agent",
         {{"unauthorized", 1}, {"only", "describe"}},
         [](Velmora& p, ui::Context<Velmora>& c) {
             p.show(View::Memory, c);
             // Set directly rather than through choose_agent, so no new load starts and only the
             // agent differs when the old answer arrives.
             p.agent = "juniper";
         },
         [](const Velmora& p) { return p.client && !p.notice && !p.memory; }},
        {"failing thread list, then a newer one",
         {{"unauthorized", 1}, {"only", "thread.list"}},
         [](Velmora& p, ui::Context<Velmora>& c) {
             p.load_threads(false, c);
             // Takes the place of a second list request: the first answer now carries an older
             // generation than the pane's.
             ++p.list_generation;
         },
         [](const Velmora& p) { return p.client && !p.notice; }},
    };
    for (const auto& c : cases) {
        // Each case needs its own service and sign-in, since faults and the sign-out would
        // otherwise carry over.
        fresh_service();
        signed_in_pane();
        if (!c.faults.empty()) faults(c.faults);
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) { c.act(p, pcx); });
        cx.run_until_parked();
        EXPECT_TRUE(c.unchanged(read())) << c.name;
    }
}

TEST_F(PaneTest, TheLaunchSettingIsWrittenOnlyWhenItChanges) {
    start_service();
    give_client(saved_login(url()));
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_session(c); });
    cx.run_until_parked();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.agents = {"atlas", "juniper"};
        p.agent = "atlas";
        p.load_threads(true, c);
    });
    cx.run_until_parked();
    // Keyed by the account's DID, holding the agent and its first listed thread.
    const api::Json want = {{kDid, {{"agent", "atlas"}, {"thread", "3kzatlas0001"}}}};
    EXPECT_EQ(setting("launch"), want);
    EXPECT_EQ(read().launch, want);

    struct Case {
        const char* name;
        std::function<void(Velmora&)> change;
        bool written;
    };
    // The order matters, because the thread list is not restored between cases. The first swap
    // puts the second thread in front and gets it saved; the secondary pane's swap puts
    // 3kzatlas0001 back in front, which again differs from the saved value, so only the host keeps
    // it from being written.
    const Case cases[] = {
        {"same list", [](Velmora&) {}, false},
        {"first thread moved", [](Velmora& p) { std::swap(p.threads[0], p.threads[1]); }, true},
        {"another agent first", [](Velmora& p) { p.agent = "juniper"; }, false},
        {"a secondary pane",
         [](Velmora& p) {
             std::swap(p.threads[0], p.threads[1]);
             // Having a host at all makes the pane secondary, even a weak handle that refers to no
             // pane.
             p.host = ui::WeakEntity<Velmora>();
         },
         false},
        {"empty list", [](Velmora& p) { p.threads.clear(); }, false},
    };
    for (const auto& c : cases) {
        // Removed each time so that the file's existence tells whether this case wrote it.
        std::filesystem::remove(settings_file());
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.host.reset();
            p.agent = "atlas";
            c.change(p);
            p.listed(pcx);
        });
        cx.run_until_parked();
        EXPECT_EQ(std::filesystem::exists(settings_file()), c.written) << c.name;
    }
}

TEST_F(PaneTest, TheFirstThreadsAreFetchedAheadAfterAPause) {
    start_service();
    signed_in_pane();  // opens the first listed thread
    const auto& listed = read().threads;
    ASSERT_GE(listed.size(), 3u);
    std::set<ThreadKey> want;
    // Index 0 is the thread signed_in_pane opened. With three threads listed, want holds those at
    // 1 and 2; with more it stops after index 4.
    for (std::size_t i = 1; i < listed.size() && i < 5; ++i) want.insert({"atlas", listed[i].rkey});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // Emptied so that whatever the cache holds later was fetched ahead by this call to listed.
        p.turns_cache.clear();
        p.listed(c);
    });
    // The pause is 400 ms: nothing is fetched at 399, and one more millisecond brings all of it.
    cx.advance_clock(399ms);
    EXPECT_TRUE(read().turns_cache.empty());
    cx.advance_clock(1ms);
    std::set<ThreadKey> got;
    for (const auto& [key, items] : read().turns_cache) got.insert(key);
    EXPECT_EQ(got, want);  // at most five, the open thread skipped
}

TEST_F(PaneTest, ACopyShowsItsKeyForOneAndAHalfSeconds) {
    // Copy buttons call the copier from outside the pane's update.
    const auto copy = [&](const char* key, const char* text) {
        // Declared outside the update and filled inside it, so the copier outlives the update and
        // is called after it has ended.
        std::optional<markdown::Copier> copier;
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) { copier = p.copier(c); });
        copier->copy(key, text);
    };
    copy("a", "first");
    EXPECT_EQ(cx.test_services().clipboard, "first");
    EXPECT_EQ(read().copied, "a");
    // "a" is copied at 0 s and would clear at 1.5 s; "b" is copied at 1 s and must last until 2.5
    // s. The 1499 ms step ends at 2.499 s, well past the first deadline, so a first timer still
    // running would have cleared "b" early.
    cx.advance_clock(1s);
    copy("b", "second");
    EXPECT_EQ(read().copied, "b");
    cx.advance_clock(1499ms);  // the first timer is gone; the second runs its full time
    EXPECT_EQ(read().copied, "b");
    cx.advance_clock(1ms);
    EXPECT_FALSE(read().copied);
}

TEST_F(PaneTest, TheApprovalsWatchTicksAtOnceAndEveryTwentySeconds) {
    start_service();
    signed_in_pane();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.watch_approvals(c); });
    cx.run_until_parked();
    EXPECT_TRUE(read().messenger);
    // generation counts refreshes here: 1 from the immediate tick, 2 at exactly 20 s.
    EXPECT_EQ(read().inbox.generation, 1u);
    EXPECT_EQ(read().inbox.approvals.size(), 1u);
    cx.advance_clock(20s - 1ms);
    EXPECT_EQ(read().inbox.generation, 1u);
    cx.advance_clock(1ms);
    EXPECT_EQ(read().inbox.generation, 2u);
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    // Long enough for three more ticks, so an unchanged generation shows that signing out ends the
    // watch.
    cx.advance_clock(60s);
    EXPECT_EQ(read().inbox.generation, 2u);
}

TEST_F(PaneTest, OpenFirstWaitsForAnEmptyComposerAndPrefersTheRememberedThread) {
    struct Case {
        const char* name;
        std::function<void(Velmora&)> set;
        const char* composer;
        std::optional<std::string> opens;
    };
    // A remembered thread wins only if it is still listed; otherwise the first one opens. A single
    // space already counts as a draft, and a recording in progress blocks opening even with an
    // empty composer.
    const Case cases[] = {
        {"first listed", [](Velmora&) {}, "", "3kzatlas0001"},
        {"remembered", [](Velmora& p) { p.workspace.remembered["atlas"] = "3kzatlas0003"; }, "",
         "3kzatlas0003"},
        {"remembered but gone", [](Velmora& p) { p.workspace.remembered["atlas"] = "gone"; }, "",
         "3kzatlas0001"},
        {"a blank in the composer", [](Velmora&) {}, " ", std::nullopt},
        {"dictating", [](Velmora& p) { p.voice.now = voice::Recording{}; }, "", std::nullopt},
    };
    start_service();
    for (const auto& c : cases) {
        // Signing out clears the previous case's thread. The composer is filled before the list
        // loads, because its content is judged when the list arrives.
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
        type_into_composer(c.composer);
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.client.emplace(key_login());
            p.agent = "atlas";
            c.set(p);
            p.load_threads(true, pcx);
        });
        cx.run_until_parked();
        EXPECT_EQ(read().thread, c.opens) << c.name;
        // The wish to open is used up even when nothing opened, so a later listing does not
        // suddenly open a thread.
        EXPECT_FALSE(read().open_when_listed) << c.name;
    }
}

// Each call to stop handles one thing, in a fixed order: palette, menu, dictation, then the run.
// The run is asked to stop only on the fourth call.
TEST_F(PaneTest, StopClosesWhatIsOpenBeforeItStopsTheRun) {
    start_service();
    signed_in_pane();
    with_pane([](Velmora& p, ui::Context<Velmora>&) {
        p.palette = palette::Open{};
        p.menu = PaneMenu{};
        p.voice.now = voice::Transcribing{};
        // The service need not know this run; only the number of stopRun requests matters.
        p.following = state::Following::start("no-such-run");
    });
    const auto stop = [&] { with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.stop(c); }); };
    stop();
    EXPECT_FALSE(read().palette);
    EXPECT_TRUE(read().menu);
    stop();
    EXPECT_FALSE(read().menu);
    EXPECT_TRUE(read().voice.busy());
    stop();
    EXPECT_TRUE(read().voice.idle());
    // Real time rather than the test clock, giving a stray request the chance to reach the service
    // before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(requests("stopRun"), 0u);
    stop();
    cx.run_until_parked();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(requests("stopRun"), 1u);
}

TEST_F(PaneTest, TheStateRefreshRedrawsOnlyOnChange) {
    start_service();
    signed_in_pane();
    // The first refresh fills activity, and its redraws are left out by reading the counter
    // afterwards. The second brings the same states and must not redraw.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_states(c); });
    cx.run_until_parked();
    EXPECT_FALSE(read().activity.empty());
    const int before = redraws;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_states(c); });
    cx.run_until_parked();
    EXPECT_EQ(redraws, before);

    // Failing while the service is unreachable: nothing changes, nothing shows.
    faults({{"unavailable", 1}, {"only", "home.get"}});
    // A background refresh fails silently: it neither marks the pane offline nor raises a notice.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_states(c); });
    cx.run_until_parked();
    EXPECT_FALSE(read().offline);
    EXPECT_FALSE(read().notice);
}

TEST_F(PaneTest, AFailedRoutineSwitchShowsTheErrorAndReloads) {
    start_service();
    signed_in_pane();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Routines, c); });
    cx.run_until_parked();
    ASSERT_TRUE(read().routines);
    // A copy, because the reload after the failure replaces the list; first keeps the original
    // enabled value to compare with.
    const api::Routine first = read().routines->front();
    faults({{"rateLimited", 1}, {"only", "routines.update"}});
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.set_routine_enabled(first.rkey, !first.value.enabled, c);
    });
    // The switch flips before the service has answered. Once the update is refused, a notice
    // appears and the reload brings back the service's value.
    EXPECT_EQ(read().routines->front().value.enabled, !first.value.enabled);
    cx.run_until_parked();
    EXPECT_TRUE(read().notice);
    ASSERT_TRUE(read().routines);
    EXPECT_EQ(read().routines->front().value.enabled, first.value.enabled);
}

}  // namespace
}  // namespace pane_test
