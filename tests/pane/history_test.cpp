/*
 * Checks what reading a thread's history does to the pane: which turns it shows and caches, when
 * it draws again, what becomes of a followed or lost run, and how queued messages are confirmed.
 * Reads are started inside with_pane, and their answers land only once draw or run_until_parked
 * lets them, so checks made in between see the state before the answer. Drafts, scroll places and
 * queues belong to an address of agent and thread in the workspace, which is how they outlast a
 * move to another thread.
 */
#include <algorithm>

#include "flow_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

class HistoryTest : public FlowTest {
protected:
    static constexpr const char* kOther = "3kzatlas0002";

    // With skip_restore the thread opens at its end, even when a scroll place is saved for it.
    void open_thread(const std::string& rkey, bool skip_restore = false) {
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.open_at(rkey, skip_restore, c); });
    }
    // The first agent's threads: several of them to move between.
    void on_atlas() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent("atlas", c); });
        draw();
    }
};

TEST_F(HistoryTest, OpeningAThreadLoadsItsItemsAndReopeningKeepsTheTranscript) {
    begin();
    on_atlas();
    open_thread(kOther);
    EXPECT_TRUE(read().connecting) << "nothing cached yet";
    EXPECT_TRUE(read().turns.empty());
    draw();
    const Velmora& p = read();
    EXPECT_FALSE(p.connecting);
    ASSERT_EQ(p.turns.size(), 2u);
    // The baseline moves along with a loaded history, so both turns count as having been there
    // already.
    EXPECT_EQ(p.arrival_baseline, 2u);
    EXPECT_EQ(p.turns_cache.at({"atlas", kOther}), p.turns);
    EXPECT_EQ(p.workspace.remembered.at("atlas"), kOther);

    // The open thread again: read again, nothing reset.
    const auto token = p.key_token;
    const std::size_t reads = logged("thread.getItems");
    open_thread(kOther);
    draw();
    // The same token shows that the conversation wasn't started over, while the one extra read
    // shows that its items were still asked for.
    EXPECT_EQ(read().key_token, token);
    EXPECT_EQ(logged("thread.getItems"), reads + 1);
}

TEST_F(HistoryTest, ACachedThreadShowsAtOnceWithoutTheLoadingRow) {
    begin();
    on_atlas();
    // One made-up turn where the service keeps two, so the count alone tells whether the cached or
    // the fresh turns are on show.
    with_pane([](Velmora& p, ui::Context<Velmora>&) {
        p.turns_cache[{"atlas", kOther}] = {api::Turn{api::Turn::You{"cached", {}, {}, 0}}};
    });
    open_thread(kOther);
    EXPECT_FALSE(read().connecting);
    ASSERT_EQ(read().turns.size(), 1u);
    EXPECT_EQ(read().arrival_baseline, 1u);
    draw();
    EXPECT_EQ(read().turns.size(), 2u) << "the fresh answer differs, so it replaces them";
    EXPECT_EQ(read().turns_cache.at({"atlas", kOther}).size(), 2u);
}

TEST_F(HistoryTest, AnAnswerForAThreadLeftBehindIsDropped) {
    begin();
    on_atlas();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // Emptied first, so that an entry for the first thread could only come from the answer
        // that should be dropped.
        p.turns_cache.clear();
        p.open_at("3kzatlas0003", false, c);
        p.open_at(kOther, false, c);  // before the first answer lands
    });
    draw();
    const Velmora& p = read();
    EXPECT_EQ(p.thread, kOther);
    EXPECT_EQ(p.turns.size(), 2u);
    EXPECT_FALSE(p.turns_cache.count({"atlas", "3kzatlas0003"})) << "its answer was dropped";
    // A reset drops a load in flight too.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // The request is under way before the reset, in the same update, so its answer arrives at
        // a log that was emptied after it was asked for.
        p.read_history(false, c);
        p.reset_chat(c);
    });
    draw();
    EXPECT_TRUE(read().turns.empty());
}

TEST_F(HistoryTest, AnUnchangedAnswerDrawsNothingAgain) {
    begin();
    on_atlas();
    open_thread(kOther);
    draw();
    struct Case {
        const char* name;
        void (*before)(Velmora&);
        bool redrawn;
    };
    // A row disturbs one thing at most. The read then puts it right, so the next row starts from a
    // settled pane again and the rows don't add up.
    const Case cases[] = {
        {"all the same", nullptr, false},
        {"was offline", [](Velmora& p) { p.offline = true; }, true},
        {"was loading", [](Velmora& p) { p.connecting = true; }, true},
        {"the run was lost", [](Velmora& p) { p.following = {state::Following::Lost{}}; }, true},
        {"another waiting note",
         [](Velmora& p) {
             p.waiting = api::Waiting{"x", "y"};
         },
         true},
        {"other turns", [](Velmora& p) { p.turns.pop_back(); }, true},
        {"other Kiln jobs", [](Velmora& p) { p.kiln.jobs.push_back(api::KilnJob{}); }, true},
    };
    for (const Case& c : cases) {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            if (c.before) c.before(p);
        });
        // Draws owed to the disturbance itself are let through before the count is taken, so what
        // is counted comes from the read.
        cx.run_until_parked();
        const int before = redraws;
        with_pane([](Velmora& p, ui::Context<Velmora>& pc) { p.read_history(false, pc); });
        cx.run_until_parked();
        EXPECT_EQ(redraws > before, c.redrawn) << c.name;
        EXPECT_FALSE(read().offline || read().connecting || read().following.lost()) << c.name;
    }
}

TEST_F(HistoryTest, ALostRunStaysLostOnlyWhileTheServiceIsUnreachable) {
    begin();
    on_atlas();
    open_thread(kOther);
    draw();
    struct Case {
        const char* name;
        api::Json fault;
        bool lost, offline, notice;
    };
    const Case cases[] = {
        {"unreachable", {{"unavailable", 1}}, true, true, false},
        {"an answer that doesn't read", {{"malformed", 1}}, false, false, true},
        {"an answer", api::Json::object(), false, false, false},
    };
    for (const Case& c : cases) {
        // Kept to the one method, so no other request of the pane can use up the single failure.
        // In the last case nothing is set to fail and the read gets its answer.
        api::Json fault = c.fault;
        fault["only"] = "thread.getItems";
        faults(fault);
        // The whole starting state is set in the same update as the read, so nothing the case
        // before left behind, such as its notice or offline flag, can pass for a result of this
        // one.
        with_pane([](Velmora& p, ui::Context<Velmora>& pc) {
            p.notice.reset();
            p.offline = false;
            p.following = {state::Following::Lost{}};
            p.connecting = true;
            p.read_history(false, pc);
        });
        cx.run_until_parked();
        EXPECT_EQ(read().following.lost(), c.lost) << c.name;
        EXPECT_EQ(read().offline, c.offline) << c.name;
        EXPECT_EQ(read().notice.has_value(), c.notice) << c.name;
        EXPECT_FALSE(read().connecting) << c.name << ": the loading row gives way";
    }
}

TEST_F(HistoryTest, AMessageTheHistoryShowsIsConfirmedAndTheNextOneSent) {
    begin();
    struct Case {
        const char* name;
        const char* via;  // how the service took the message
        bool new_thread;  // queued on a provisional thread
        bool confirmed;
    };
    // In the third row the message id matches the queue's too, so it is the way the message was
    // taken that keeps it from being confirmed.
    const Case cases[] = {
        {"from this thread's queue", "desktop", false, true},
        {"from a provisional thread's queue", "desktop", true, true},
        {"a turn written elsewhere", "bluesky", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The rows write to the same thread and its history keeps the earlier messages, so a
        // repeated id would let an old turn confirm a new queue.
        const std::string id = "cmid-taken-" + std::to_string(++n);
        ASSERT_TRUE(service_post("ai.velmora.agent.run", {{"agent", kAgent},
                                                          {"thread", kThread},
                                                          {"prompt", c.name},
                                                          {"clientMessageId", id},
                                                          {"via", c.via}})
                        .is_object());
        // The provisional address names no real thread, yet the message lies in the history of
        // kThread: the queue has to be found by its message id, not by its address.
        const workspace::Address from =
            c.new_thread ? workspace::Address{kAgent, workspace::New{7}} : here();
        const std::string next_text = std::string("after ") + c.name;
        with_pane([&](Velmora& p, ui::Context<Velmora>& pc) {
            // Its own answer never comes: only the history can confirm it.
            p.workspace.queues.emplace(
                from, workspace::Queue{{id, c.name, {}}, {{"next-" + id, next_text, {}}}, {}});
            p.read_history(false, pc);
        });
        draw();
        // Asked of the service, not the pane, because the next message counts as sent only once it
        // has arrived there.
        const auto messages = said(kThread);
        EXPECT_EQ(read().workspace.queues.contains(from), !c.confirmed) << c.name;
        // An exact count, so a message sent twice fails as well as one not sent.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), next_text), c.confirmed ? 1 : 0)
            << c.name;
        // The unconfirmed queue would otherwise stay in the workspace; each row is to start with
        // none but its own.
        with_pane([](Velmora& p, ui::Context<Velmora>&) { p.workspace.queues.clear(); });
    }
}

TEST_F(HistoryTest, TheScrollPositionIsKeptPerThreadUnlessAtTheEnd) {
    begin();
    on_atlas();
    open_thread(kOther);
    draw();
    const workspace::Address other{"atlas", workspace::Thread{kOther}};
    // Scrolled up, then away: the place is saved, and restored on coming back.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.log.list.scroll_to({1, 12.5f}); });
    open_thread("3kzatlas0003");
    EXPECT_EQ(read().workspace.offsets.at(other), (workspace::ScrollOffset{1, 12.5f}));
    open_thread(kOther);
    // Coming back moves the place out of the workspace and into pending_scroll, so it is held in
    // one spot at a time. Nothing is drawn before the next move away, so it is saved again from
    // there, still as {1, 12.5}.
    EXPECT_FALSE(read().workspace.offsets.count(other));
    ASSERT_TRUE(read().log.pending_scroll);
    EXPECT_EQ(*read().log.pending_scroll, (std::pair<std::uint64_t, float>{1, 12.5f}));
    EXPECT_FALSE(read().log.list.follow_end());

    // A place waiting to be applied is what is saved; a match opened from the palette skips it.
    open_thread("3kzatlas0003");
    EXPECT_EQ(read().workspace.offsets.at(other), (workspace::ScrollOffset{1, 12.5f}));
    open_thread(kOther, true);
    EXPECT_FALSE(read().log.pending_scroll);
    EXPECT_TRUE(read().log.list.follow_end());

    // At the end: the saved place is forgotten.
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.workspace.offsets[other] = {3, 4}; });
    // The thread was last opened at its end, so leaving it has to remove the planted {3, 4}
    // instead of keeping or updating it.
    open_thread("3kzatlas0003");
    EXPECT_FALSE(read().workspace.offsets.count(other));
    draw();
}

TEST_F(HistoryTest, EachDestinationKeepsItsOwnDraft) {
    begin();
    type_into_composer("for the thread");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
    draw();
    // Home writes to a new thread of the current agent, under number 0, so its draft is apart from
    // that of the open thread.
    EXPECT_EQ(read().workspace.current, (workspace::Address{kAgent, workspace::New{0}}));
    EXPECT_EQ(read().composer.read(cx).text(), "");
    type_into_composer("for a new thread");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Threads, c); });
    draw();
    EXPECT_EQ(read().composer.read(cx).text(), "for the thread");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Memory, c); });
    draw();
    EXPECT_FALSE(read().workspace.current) << "no destination";
    // Home is reached from a page without a destination, so the draft must come from what was
    // saved on leaving Home, two moves earlier.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
    draw();
    EXPECT_EQ(read().composer.read(cx).text(), "for a new thread");
}

TEST_F(HistoryTest, AHistoryThatNamesARunFollowsIt) {
    begin();
    // Started behind the pane's back, so the history read that follows is the pane's only way to
    // learn of the run.
    const api::Json started = service_post(
        "ai.velmora.agent.run",
        {{"agent", kAgent}, {"thread", kThread}, {"prompt", "Go"}, {"clientMessageId", "cmid-go"}});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.read_history(false, c); });
    draw();
    ASSERT_TRUE(read().following.run());
    EXPECT_EQ(read().following.run()->run, started["run"]);
    follow_to_end();
    EXPECT_TRUE(read().following.idle());
    // The followed run leaves a reply as the last turn, which shows that its outcome stays in the
    // log after following has gone idle.
    ASSERT_TRUE(read().turns.back().reply());
}

}  // namespace
}  // namespace pane_test
