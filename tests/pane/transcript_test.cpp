/*
 * Tests how the pane's transcript is built and shown: which rows its state yields and in what
 * order, the key of each turn, which rows keep their measured height, and how the list leaves and
 * regains its end. Some tests call the log or a static function directly, others change the pane
 * and call `lay_log`, and the rest draw a window and click in it. The steps are separate:
 * `lay_log` brings the rows up to date with the turns, and drawing a frame then measures the new
 * ones. A test that looks too early sees a row without a height.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "outgoing/bubble.h"

namespace pane_test {
namespace {

// An id without a sender stands for the user's own message, while a sender marks someone else's;
// the key test depends on that difference. The image count is fixed at 0.
api::Turn you(std::string text, std::optional<std::string> id = std::nullopt,
              std::optional<std::string> from = std::nullopt) {
    return {api::Turn::You{std::move(text), std::move(id), std::move(from), 0}};
}
// The error comes last so that a test can give steps alone, or steps and an error, as the folding
// cases do.
api::Turn reply(std::string text, std::vector<api::Step> steps = {},
                std::optional<std::string> error = std::nullopt) {
    return {api::Turn::Reply{std::move(text), std::move(steps), 0, std::move(error), {}}};
}
// Only these two fields are set; the others keep their defaults, so steps made from the same two
// words are alike.
api::Step step(std::string what, std::string call) {
    api::Step s;
    s.what = std::move(what);
    s.call = std::move(call);
    return s;
}

// The rows as short words, in order: "loading intro start t0 t1 live lost waiting a:uri notice
// p:id".
std::string words(const chat::Rows& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const chat::Row row = rows[i];
        if (!out.empty()) out += ' ';
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                // `if constexpr` is needed because `index`, `uri` and `id` exist only on some
                // kinds, and the lambda is compiled once for each. A kind with no branch here adds
                // no word, only the space put in before it when other words came first, so the
                // comparison still notices it.
                if constexpr (std::is_same_v<K, chat::Loading>) out += "loading";
                if constexpr (std::is_same_v<K, chat::Intro>) out += "intro";
                if constexpr (std::is_same_v<K, chat::Start>) out += "start";
                if constexpr (std::is_same_v<K, chat::Turn>) out += "t" + std::to_string(k.index);
                if constexpr (std::is_same_v<K, chat::Live>) out += "live";
                if constexpr (std::is_same_v<K, chat::Lost>) out += "lost";
                if constexpr (std::is_same_v<K, chat::Waiting>) out += "waiting";
                if constexpr (std::is_same_v<K, chat::Approval>) out += "a:" + k.uri;
                if constexpr (std::is_same_v<K, chat::Notice>) out += "notice";
                if constexpr (std::is_same_v<K, chat::Pending>) out += "p:" + k.id;
            },
            row.kind);
    }
    return out;
}

class TranscriptTest : public FlowTest {
protected:
    // The Threads page of a signed-in pane showing `shown` as its open thread's turns.
    void begin_thread(std::vector<api::Turn> shown) {
        // The page, flag and turns are set after `begin()`, so they replace what it left. `change`
        // ends with a draw, so the rows are already measured when this returns.
        begin();
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.connecting = false;
            p.turns = std::move(shown);
        });
    }
    // The rows `lay_log` derives from the pane after `set` changed it.
    template <class F>
    std::string rows_after(F&& set) {
        std::string out;
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            // One pane serves all the cases of the table, so each field a case may set is cleared
            // first. A new field used by a case must be reset here too, or it leaks into the cases
            // after it.
            p.log = chat::Log();
            p.agent.reset();
            p.thread.reset();
            p.turns.clear();
            p.following = {};
            p.waiting.reset();
            p.inbox.approvals.clear();
            p.notice.reset();
            p.workspace.queues.clear();
            p.workspace.fresh = 0;
            p.connecting = false;
            p.offline = false;
            set(p);
            // Runs after `set`, in the same update, so the rows are read before any frame is
            // drawn.
            p.lay_log(c);
            out = words(p.log.rows);
        });
        return out;
    }
};

TEST_F(TranscriptTest, RowsComeInTheirFixedOrder) {
    const std::vector<api::Step> live = {step("Read", "a.txt"), step("Ran", "ls")};
    api::Approval here;
    here.uri = "at://here";
    here.agent = "atlas";
    here.thread = "t1";
    // Same agent but another thread, so the approval for t2 has to be dropped by its thread.
    api::Approval elsewhere = here;
    elsewhere.uri = "at://elsewhere";
    elsewhere.thread = "t2";
    workspace::Queue queue;
    // The head and the waiting messages are stored apart, yet both become pending rows, the head
    // first: "p:m1 p:m2".
    queue.head.id = "m1";
    queue.waiting.push_back({"m2", "later", {}});

    struct Case {
        const char* name;
        std::function<void(Velmora&)> set;
        const char* rows;
    };
    const Case cases[] = {
        {"a new thread, nothing yet", [](Velmora& p) { p.agent = "atlas"; }, "intro start"},
        {"loading an open thread",
         [](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.connecting = true;
         },
         "loading"},
        {"offline: no intro",
         [](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.offline = true;
         },
         ""},
        {"a later new thread has no start row",
         [](Velmora& p) {
             p.agent = "atlas";
             // With `fresh` at 0, as `rows_after` leaves it, the same state gives "intro start".
             p.workspace.fresh = 2;
         },
         "intro"},
        {"everything at once",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.turns = {you("hi"), reply("hello")};
             p.following.now = state::Following::Run{"r", "", {}};
             p.waiting = api::Waiting{"approval", "Waiting"};
             // Two approvals go in and one row comes out, for the one whose thread is t1.
             p.inbox.approvals = {here, elsewhere};
             p.notice = "Too big";
             p.workspace.queues[{"atlas", workspace::Thread{"t1"}}] = queue;
         },
         "t0 t1 live waiting a:at://here notice p:m1 p:m2"},
        {"a lost run, online",
         [](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.turns = {you("hi")};
             p.following.now = state::Following::Lost{};
         },
         "t0 lost"},
        {"a lost run while offline is not shown",
         [](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.turns = {you("hi")};
             p.following.now = state::Following::Lost{};
             p.offline = true;
         },
         "t0"},
        {"no agent: no pending rows and no approvals",
         [&](Velmora& p) {
             // The approval matches the open thread t1, so only the missing agent keeps it out.
             p.thread = "t1";
             p.turns = {you("hi")};
             p.inbox.approvals = {here};
         },
         "t0"},
        {"the reply being written is left to the live row",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             // The reply has no text and its one step is also the first of the run's two, so it is
             // taken for the start of that run, and t1 would repeat what the live row shows.
             p.turns = {you("hi"), reply("", {live[0]})};
             p.following.now = state::Following::Run{"r", "", live};
         },
         "t0 live"},
        {"it shows again when following stops",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.turns = {you("hi"), reply("", {live[0]})};
         },
         "t0 t1"},
        {"a reply with an error is always shown",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             p.turns = {you("hi"), reply("", {live[0]}, "failed")};
             p.following.now = state::Following::Run{"r", "", live};
         },
         "t0 t1 live"},
        {"a reply with more steps than the live run is shown",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             // Two steps against the run's one: the reply holds something the live row lacks, so
             // hiding it would lose a step.
             p.turns = {you("hi"), reply("", live)};
             p.following.now = state::Following::Run{"r", "", {live[0]}};
         },
         "t0 t1 live"},
        {"a reply whose steps differ is shown",
         [&](Velmora& p) {
             p.agent = "atlas";
             p.thread = "t1";
             // The step has the same `what` but another `call`, so both must match for a reply to
             // be folded.
             p.turns = {you("hi"), reply("", {step("Read", "b.txt")})};
             p.following.now = state::Following::Run{"r", "", live};
         },
         "t0 t1 live"},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_after(c.set), c.rows) << c.name;
}

TEST_F(TranscriptTest, TurnKeysAndTheLiveFoldIndex) {
    const std::vector<api::Turn> turns = {you("a", "m1"), you("b", "m2", "did:plc:other"), you("c"),
                                          reply("d")};
    // The id goes into the key only for the user's own message. Turn 1 has an id but also a
    // sender, and turn 2 has no id, so both fall back to "u" and their index; a reply uses the
    // bare index.
    EXPECT_EQ(Velmora::turn_token("7.2", turns, 0), "7.2.send.m1")
        << "the same key as its outgoing bubble";
    EXPECT_EQ(Velmora::turn_token("7.2", turns, 1), "7.2.u1");
    EXPECT_EQ(Velmora::turn_token("7.2", turns, 2), "7.2.u2");
    EXPECT_EQ(Velmora::turn_token("7.2", turns, 3), "7.2.3");

    const std::vector<api::Step> live = {step("Read", "a"), step("Ran", "b")};
    // The result is the index of the turn folded into the live row, or the number of turns when
    // there is none. Here the reply at 1 continues into the run, while the next two checks give 2,
    // the size of their lists.
    const std::vector<api::Turn> continued = {you("a"), reply("", {live[0]})};
    EXPECT_EQ(chat::Live::fold_index(live, continued), 1u);
    EXPECT_EQ(chat::Live::fold_index(live, {you("a"), reply("done", {live[0]})}), 2u);
    EXPECT_EQ(chat::Live::fold_index(live, {you("a"), reply("")}), 2u) << "no steps to continue";
    EXPECT_EQ(chat::Live::fold_index(live, {}), 0u);
}

TEST_F(TranscriptTest, TheSpliceKeepsMeasuredRowsAndRemeasuresDirtyOnes) {
    begin_thread({you("one"), reply("two"), you("three"), reply("four")});
    // One flag per list item, true when it has a height. It is read anew on each call because
    // `lay_log` and `draw` both change the answer.
    const auto measured = [&] {
        std::vector<bool> out;
        for (std::size_t i = 0; i < read().log.list.item_count(); ++i)
            out.push_back(read().log.list.item_height(i).has_value());
        return out;
    };
    ASSERT_EQ(measured(), std::vector<bool>(4, true));

    // One turn added at the end: only it is new, and the next frame measures it.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.turns.push_back(you("five"));
        p.lay_log(c);
    });
    EXPECT_EQ(measured(), (std::vector<bool>{true, true, true, true, false}));
    draw();
    EXPECT_EQ(measured(), std::vector<bool>(5, true));

    // Turn 1 changed in place while another was added: only the one in the prefix is dirty.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        std::vector<api::Turn> next = p.turns;
        next[1] = reply("two, longer");
        next.push_back(reply("six"));
        // `replaced` compares the old turns with the new, so it must run before `p.turns` is
        // overwritten, and `lay_log` must follow to use the range. Turn 1 gives the range {1, 2};
        // the added turn at 5 is outside it and is unmeasured simply because it is new.
        p.log.replaced(p.turns, next);
        p.turns = next;
        p.lay_log(c);
    });
    EXPECT_EQ(measured(), (std::vector<bool>{true, false, true, true, true, false}));
    // `lay_log` has used up the range, so the next splice doesn't measure turn 1 again.
    EXPECT_EQ(read().log.dirty, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    draw();

    // A change of zoom measures every row again.
    zoom::LEVEL = 1.25f;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.lay_log(c); });
    EXPECT_EQ(measured(), std::vector<bool>(6, false));
}

TEST_F(TranscriptTest, ReplacedMarksTheTurnsThatChangedInPlace) {
    struct Case {
        const char* name;
        std::vector<api::Turn> before, after;
        // Ranges run from the first dirty index up to, but not including, the last, and {0, 0} is
        // empty. An empty range must not pull the start down to 0: a change at 1 gives {1, 2}. A
        // range already there is joined, so {2, 5} and a change at 1 give {1, 5}, and changes at 0
        // and 2 give {0, 3}, with the unchanged turn 1 inside.
        std::pair<std::uint64_t, std::uint64_t> dirty_before, dirty;
    };
    const Case cases[] = {
        {"appended", {you("a")}, {you("a"), reply("b")}, {0, 0}, {0, 0}},
        {"one in the middle",
         {you("a"), reply("b"), you("c")},
         {you("a"), reply("B"), you("c")},
         {0, 0},
         {1, 2}},
        {"first and last",
         {you("a"), you("b"), you("c")},
         {you("A"), you("b"), you("C")},
         {0, 0},
         {0, 3}},
        {"widens what is dirty",
         {you("a"), you("b"), you("c")},
         {you("a"), you("B"), you("c")},
         {2, 5},
         {1, 5}},
        {"empty", {}, {you("a")}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        chat::Log log;
        log.dirty = c.dirty_before;
        log.replaced(c.before, c.after);
        EXPECT_EQ(log.dirty, c.dirty) << c.name;
    }
}

TEST_F(TranscriptTest, JumpToLatestShowsWhenScrolledUpAndTakesYouDown) {
    std::vector<api::Turn> long_thread;
    // 120 turns, far more than the window can hold, so there is room to scroll.
    for (int i = 0; i < 60; ++i) {
        long_thread.push_back(you("Question " + std::to_string(i)));
        long_thread.push_back(
            reply("An answer that takes a line or two, number " + std::to_string(i)));
    }
    begin_thread(long_thread);
    draw();
    EXPECT_TRUE(read().log.at_latest());
    EXPECT_FALSE(shows("latest"));

    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // A positive distance moves up, away from the end the list has followed so far.
        p.log.list.scroll_by(3000);
        c.notify();
    });
    draw();
    draw();
    EXPECT_FALSE(read().log.at_latest());
    // Asserted, not just expected, because the click below dereferences the button's bounds.
    ASSERT_TRUE(shows("latest"));

    cx.click(window(), window().bounds_of("latest")->center());
    draw();
    draw();
    EXPECT_TRUE(read().log.list.is_following_end());
    EXPECT_FALSE(shows("latest")) << "gone as soon as the list follows its end again";
}

TEST_F(TranscriptTest, JumpToLatestGoesWhenAScrollByCodeBringsTheEndIntoView) {
    std::vector<api::Turn> long_thread;
    for (int i = 0; i < 60; ++i) {
        long_thread.push_back(you("Question " + std::to_string(i)));
        long_thread.push_back(reply("Answer " + std::to_string(i)));
    }
    begin_thread(long_thread);
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.log.list.scroll_by(3000);
        c.notify();
    });
    draw();
    draw();
    ASSERT_TRUE(shows("latest"));

    // As find does when it reveals the last turn: the end comes into view without following.
    // Only the frames the pane asks for are drawn, as in the running program.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // Following is turned off so that the end can come into view only through the pending
        // scroll, here to the last turn, index 119.
        p.log.list.set_follow_end(false);
        p.log.pending_scroll = {p.turns.size() - 1, 0.0f};
        c.notify();
    });
    // `draw()` would force a refresh and so hide a frame the pane forgot to ask for.
    cx.run_until_parked();
    EXPECT_TRUE(read().log.at_latest());
    EXPECT_FALSE(shows("latest"));
}

TEST_F(TranscriptTest, AtLatestWaitsForAPendingScrollAndHoldsForAnEmptyList) {
    chat::Log log;
    EXPECT_TRUE(log.at_latest()) << "following from the start";
    log.list.set_follow_end(false);
    EXPECT_TRUE(log.at_latest()) << "no rows";
    // The list still has no rows, so a pending scroll outweighs the empty list.
    log.pending_scroll.emplace(3, 10.0f);
    EXPECT_FALSE(log.at_latest());
}

TEST_F(TranscriptTest, AFailedMessageOffersEditRetryAndCancelInItsRow) {
    begin();
    change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Threads; });
    // One failure, limited to the run call: the first message fails and the second queues behind
    // it.
    faults({{"throttled", 1}, {"only", "ai.velmora.agent.run"}});
    const auto submit = [&](const std::string& text) {
        read().composer.update(cx,
                               [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
                                   input::ViewHost host(nullptr, icx);
                                   input.set_text(text, host);
                               });
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.send(c); });
        draw();
    };
    const auto queue = [&] { return read().workspace.queue(here()); };
    submit("failed one");
    submit("waiting one");
    ASSERT_TRUE(queue() && queue()->failure);
    // A copy, because cancelling removes the entry it is read from.
    const std::string waiting = queue()->waiting.at(0).id;
    EXPECT_TRUE(shows("retry"));
    EXPECT_FALSE(shows("edit-failed")) << "a message waits behind it";
    EXPECT_TRUE(window().has_text("Waiting for retry"));

    cx.click(window(), window().bounds_of(ui::ElementId("cancel-" + waiting))->center());
    draw();
    ASSERT_TRUE(queue());
    EXPECT_TRUE(queue()->waiting.empty());
    ASSERT_TRUE(shows("edit-failed"));

    // Edit takes the message out of the queue and puts its text back in the focused composer.
    cx.click(window(), window().bounds_of("edit-failed")->center());
    draw();
    EXPECT_FALSE(queue());
    EXPECT_EQ(read().composer.read(cx).text(), "failed one");
    EXPECT_TRUE(composer_focused());

    // Failed again: Retry sends the same message.
    faults({{"throttled", 1}, {"only", "ai.velmora.agent.run"}});
    submit("failed one");
    ASSERT_TRUE(queue() && queue()->failure);
    cx.click(window(), window().bounds_of("retry")->center());
    draw();
    EXPECT_FALSE(queue()) << "delivered";
    const std::vector<std::string> messages = said(kThread);
    // Exactly one: neither failed attempt reached the thread, and Retry didn't deliver twice.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "failed one"), 1);
}

}  // namespace
}  // namespace pane_test
