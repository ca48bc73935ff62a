/*
 * Checks how the pane polls a run that was started outside it: when each poll goes out, what ends
 * the following and what is read afterwards. A run is started by a post straight to the service,
 * handed to the pane, and moved on by advancing the test clock. Polls are counted from the
 * service's request log. One poll moves a run one step here, so the number of polls also fixes how
 * far the run has come.
 */
#include "flow_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

class FollowTest : public FlowTest {
protected:
    // A run started on the service directly, as another device would.
    std::string start_run(const std::string& prompt, const std::string& agent = kAgent,
                          const std::string& thread = kThread) {
        // The message id is made from the prompt, so "First" gives "cmid-First"; runs that must
        // count as different messages need different prompts.
        const api::Json started =
            service_post("ai.velmora.agent.run", {{"agent", agent},
                                                  {"thread", thread},
                                                  {"prompt", prompt},
                                                  {"clientMessageId", "cmid-" + prompt}});
        // A function that returns a value can't use ASSERT, so a failed post is reported here and
        // the caller goes on with an empty run id.
        EXPECT_TRUE(started.is_object());
        return started.is_object() ? started["run"].get<std::string>() : std::string();
    }
    // Parking lets the first poll go out and its answer be handled without moving the clock, so
    // the intervals a test measures start from here.
    void follow(const std::string& run) {
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.follow(run, 0, c); });
        cx.run_until_parked();
    }
    // Waits in real time for the log to settle while the pane's timers stand on the test clock, so
    // counting brings on no further poll.
    std::size_t polls() { return logged("ai.velmora.agent.getRun"); }
    // Dereferences without a check, so it is only for moments when a run is being followed.
    const state::Following::Run& live() { return *read().following.run(); }
};

TEST_F(FollowTest, PollsAtOnceThenSoonerWhileTheReplyGrows) {
    begin();
    const std::string run = start_run("Plan my week");
    follow(run);
    EXPECT_EQ(polls(), 1u) << "the first poll goes at once";
    // Polls that leave the reply as it was wait 400 ms: the start, the tool call, its result.
    for (std::size_t n = 2; n <= 4; ++n) {
        // One millisecond short must send nothing, and the next exactly one poll: for n = 2 the
        // count is 1 at 399 ms and 2 at 400 ms. The fourth poll goes at 1200 ms.
        cx.advance_clock(399ms);
        EXPECT_EQ(polls(), n - 1);
        cx.advance_clock(1ms);
        EXPECT_EQ(polls(), n);
    }
    EXPECT_FALSE(live().partial.empty()) << "the fourth poll brought the first words";
    // After a poll that changed the reply, the next comes 150 ms later.
    cx.advance_clock(149ms);
    EXPECT_EQ(polls(), 4u);
    cx.advance_clock(1ms);
    EXPECT_EQ(polls(), 5u);
    // The call and its result came in separate polls but share one step, which the result turned
    // to Done and gave its output.
    ASSERT_EQ(live().steps.size(), 1u);
    EXPECT_EQ(live().steps[0].status, state::StepState::Done);
    EXPECT_EQ(live().steps[0].output, "README.md\nsrc");

    // The same run again: nothing restarts.
    const auto steps = live().steps;
    follow(run);
    EXPECT_EQ(live().steps, steps);
    EXPECT_EQ(polls(), 5u);
}

TEST_F(FollowTest, TheRunsEndReadsTheHistoryAndTheListAndAFurtherRunIsFollowed) {
    begin();
    const std::string first = start_run("First");
    // Both runs are on the same thread, so the second is still there for the history to name when
    // the first ends.
    const std::string second = start_run("Second");
    follow(first);
    const std::size_t lists = logged("thread.list");
    // Stops at another run as well as at none: the pane may move on to the second within one step
    // of the clock, and waiting for no run at all would play the second one through too.
    for (int i = 0; i < 200 && read().following.run() && read().following.run()->run == first;
         ++i) {
        cx.advance_clock(400ms);
    }
    const Velmora& p = read();
    EXPECT_GT(logged("thread.list"), lists);
    bool replied = false;
    for (const auto& turn : p.turns)
        if (const auto* reply = turn.reply())
            replied = replied || reply->text.find("\u201cFirst\u201d") != std::string::npos;
    EXPECT_TRUE(replied) << "the reply is in the history";
    // The history still names a run of the thread: it is followed from its start.
    ASSERT_TRUE(p.following.run());
    EXPECT_EQ(p.following.run()->run, second);
    follow_to_end();
    EXPECT_TRUE(read().following.idle());
}

TEST_F(FollowTest, ARunTheServiceForgetsIsLost) {
    begin();
    follow(start_run("Vanish"));
    cx.advance_clock(400ms);
    service_control("/dev/forget-runs");
    cx.advance_clock(400ms);
    EXPECT_TRUE(read().following.lost());
    const std::size_t n = polls();
    cx.advance_clock(5s);
    EXPECT_EQ(polls(), n) << "no more polls";
    // A history read that succeeds ends the lost state.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.read_history(false, c); });
    cx.run_until_parked();
    EXPECT_TRUE(read().following.idle());
}

TEST_F(FollowTest, AnUnreachableServiceSlowsPollingAndTheRunStaysFollowed) {
    begin();
    // The fault is kept to getRun so that starting the run still works. Polls 1 and 2 fail, at 0
    // and 3000 ms, and poll 3 at 6000 ms gets its answer.
    faults({{"unavailable", 2}, {"only", "agent.getRun"}});
    const std::string run = start_run("Patience");
    follow(run);
    EXPECT_TRUE(read().offline);
    EXPECT_TRUE(read().following.run());
    cx.advance_clock(2999ms);
    EXPECT_EQ(polls(), 1u);
    cx.advance_clock(1ms);
    EXPECT_EQ(polls(), 2u);
    EXPECT_TRUE(read().offline);
    cx.advance_clock(3000ms);
    EXPECT_EQ(polls(), 3u);
    EXPECT_FALSE(read().offline) << "the first answer clears it";
    EXPECT_EQ(live().run, run);
}

TEST_F(FollowTest, OtherFailuresEndFollowing) {
    begin();
    struct Case {
        const char* fault;
        bool signed_in;
        const char* notice;
    };
    // The unauthorized case comes last because it signs the pane out and nothing here signs it in
    // again.
    const Case cases[] = {
        {"malformed", true, "Failed to read JSON"},
        {"unauthorized", false, nullptr},
    };
    for (const Case& c : cases) {
        // Followed before the fault is set, so the first poll succeeds and the fault meets the
        // second one, 400 ms later.
        follow(start_run(c.fault));
        faults({{c.fault, 1}, {"only", "agent.getRun"}});
        const std::size_t n = polls();
        cx.advance_clock(400ms);
        EXPECT_TRUE(read().following.idle()) << c.fault;
        EXPECT_EQ(read().signed_in, c.signed_in) << c.fault;
        if (c.notice) {
            ASSERT_TRUE(read().notice) << c.fault;
            EXPECT_NE(read().notice->find(c.notice), std::string::npos) << *read().notice;
        }
        cx.advance_clock(5s);
        EXPECT_EQ(polls(), n + 1) << c.fault;
    }
}

TEST_F(FollowTest, DroppingTheTaskStopsPollingAndAParkedPaneFollowsNothing) {
    begin();
    const std::string run = start_run("Stop");
    follow(run);
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.follow_task.reset(); });
    const std::size_t n = polls();
    cx.advance_clock(5s);
    EXPECT_EQ(polls(), n);

    // The state is emptied first, so a run left in it can't be taken for one that follow put there
    // on the suspended pane.
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.following = {};
        p.suspend(c);
        p.follow(run, 0, c);
    });
    cx.advance_clock(5s);
    EXPECT_TRUE(read().following.idle());
    EXPECT_FALSE(read().follow_task);
    EXPECT_EQ(polls(), n);
}

TEST_F(FollowTest, AnApprovalMarksItsStepAndAsksForTheInbox) {
    begin();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent("atlas", c); });
    draw();
    const std::string run = start_run("Push it", "atlas", *read().thread);
    follow(run);
    const std::size_t asked = logged("approval.list");
    // Each pass reads the followed run, so the loop relies on the run not ending before its second
    // step.
    for (int i = 0; i < 100 && (live().steps.size() < 2); ++i) cx.advance_clock(400ms);
    ASSERT_EQ(live().steps.size(), 2u);
    EXPECT_EQ(live().steps[1].status, state::StepState::Awaiting);
    EXPECT_EQ(live().steps[1].what, "Push the branch");
    EXPECT_GT(logged("approval.list"), asked);
}

}  // namespace
}  // namespace pane_test
