/*
 * Drives the work folds in the pane's log, first over turns put straight into the pane and then
 * over a run followed live from the service. Ready-made turns replace the pane's own in one
 * change, are drawn, and are then clicked by element id. A fold's id is the index of its turn and
 * a step's id adds the index of the step, so the order of the turns decides which ids a test looks
 * for.
 */
#include <string>
#include <vector>

#include "flow_fixture.h"

namespace pane_test {
namespace {

api::Step step(std::string what, std::string call, state::StepState status = state::StepState::Done,
               std::optional<std::string> output = std::nullopt) {
    api::Step s;
    s.what = std::move(what);
    s.call = std::move(call);
    s.status = status;
    s.output = std::move(output);
    return s;
}
api::Turn you(std::string text) {
    return {api::Turn::You{std::move(text), std::nullopt, std::nullopt, 0}};
}
api::Turn reply(std::string text, std::vector<api::Step> steps, std::uint64_t calls) {
    return {api::Turn::Reply{std::move(text), std::move(steps), calls, std::nullopt, {}}};
}

class WorkFoldTest : public FlowTest {
protected:
    // Shows the given turns as a settled log: following is emptied, so no live run adds a fold of
    // its own. The baseline is read after the move into the pane, or it would count the turns that
    // were there before.
    void show_turns(std::vector<api::Turn> shown) {
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.connecting = false;
            p.following = {};
            p.turns = std::move(shown);
            p.arrival_baseline = p.turns.size();
        });
        draw();
    }
    // The assertion leaves only this helper, so a test goes on after a missing element. The
    // closing draw is what lets the next check see the click's effect.
    void click(const ui::ElementId& id) {
        const std::optional<ui::Bounds> at = window().bounds_of(id);
        ASSERT_TRUE(at) << id.to_string();
        cx.click(window(), at->center());
        draw();
    }
};

TEST_F(WorkFoldTest, AFinishedFoldOpensOntoItsStepsAndTheirDetails) {
    begin();
    show_turns({you("Look around"),
                reply("Done.",
                      {step("List the files", "ls -la", state::StepState::Done, "README.md"),
                       step("pwd", "pwd"),
                       {"Fetch", "curl x", "on devbox", state::StepState::Failed, {}, {}}},
                      3),
                reply("Nothing to show", {}, 3), reply("No calls", {step("x", "y")}, 0)});
    // The header names the last step and counts them; the reply without calls has no fold.
    EXPECT_TRUE(window().has_text("Fetch"));
    EXPECT_TRUE(window().has_text("3 steps"));
    EXPECT_FALSE(shows(ui::ElementId("fold", 3)));
    EXPECT_FALSE(shows("step-1-0")) << "closed at first";

    // Calls but no steps: the count alone, and nothing to open.
    ASSERT_TRUE(shows(ui::ElementId("fold", 2)));
    click(ui::ElementId("fold", 2));
    EXPECT_FALSE(read().open_folds.contains(2));

    click(ui::ElementId("fold", 1));
    EXPECT_TRUE(read().open_folds.contains(1));
    ASSERT_TRUE(shows("step-1-0"));
    EXPECT_TRUE(window().has_text("List the files"));
    EXPECT_TRUE(window().has_text("on devbox · Failed"));
    EXPECT_FALSE(window().has_text("ls -la")) << "details stay closed";

    click("step-1-0");
    EXPECT_TRUE(window().has_text("ls -la"));
    EXPECT_TRUE(window().has_text("README.md"));
    click("step-1-1");
    // Open outputs are keyed by turn and step, so {1, 1} is the pwd step, whose title and call are
    // the same word.
    EXPECT_FALSE(read().open_outputs.contains({1, 1})) << "a call that is its title has no detail";
    click("step-1-0");
    EXPECT_FALSE(window().has_text("ls -la"));

    click(ui::ElementId("fold", 1));
    EXPECT_FALSE(shows("step-1-0"));
}

TEST_F(WorkFoldTest, ARunFollowedLiveFoldsItsStepsAndTheReplyKeepsTheFoldOpen) {
    begin();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.open_at(kThread, false, c); });
    draw();
    type_into_composer("Plan my week");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.send(c); });
    cx.run_until_parked();
    // The cap of 50 polls lets a run that never shows a step fail at the assertions below instead
    // of hanging.
    for (int i = 0; i < 50 && (!read().following.run() || read().following.run()->steps.empty());
         ++i)
        cx.advance_clock(std::chrono::milliseconds(400));
    draw();
    ASSERT_TRUE(read().following.run());
    // Taken while the run is still followed, as it is worked out from the live steps. The same
    // number later serves as an index into the turns, where the reply has to land for the fold to
    // stay open.
    const std::uint64_t fold = chat::Live::fold_index(read().following.run()->steps, read().turns);
    ASSERT_TRUE(shows(ui::ElementId("fold", fold)));
    EXPECT_TRUE(window().has_text("1 step"));
    EXPECT_FALSE(window().has_text("Thinking")) << "the fold stands in for the status line";
    click(ui::ElementId("fold", fold));
    EXPECT_TRUE(shows("step-" + std::to_string(fold) + "-0"));

    follow_to_end();
    ASSERT_FALSE(read().following.run());
    ASSERT_GT(read().turns.size(), fold);
    ASSERT_TRUE(read().turns[fold].reply()) << "the reply took the live fold's place";
    EXPECT_TRUE(shows("step-" + std::to_string(fold) + "-0")) << "and its open state";
}

}  // namespace
}  // namespace pane_test
