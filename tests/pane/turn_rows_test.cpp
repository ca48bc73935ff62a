/*
 * Checks what single turns look like once drawn: which texts are rendered as Markdown, when a
 * reply can be copied, and how a message's bubble shows its text and pictures. Each test signs in
 * with `begin()`, sets the turns by hand through `show_turns`, and then looks for text or element
 * ids in the window. Ids hold the turn's index, so the order of the turns in a test matters.
 */
#include <string>
#include <vector>

#include "flow_fixture.h"

namespace pane_test {
namespace {

// The image count is only a number here; no pictures are needed to test the label.
api::Turn you(std::string text, std::uint64_t images = 0) {
    return {api::Turn::You{std::move(text), std::nullopt, std::nullopt, images}};
}
api::Turn reply(std::string text, std::optional<std::string> error = std::nullopt) {
    return {api::Turn::Reply{std::move(text), {}, 0, std::move(error), {}}};
}

// The Threads page of a signed-in pane on an open thread whose turns are set by hand.
class TurnRowsTest : public FlowTest {
protected:
    void show_turns(std::vector<api::Turn> shown) {
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.connecting = false;
            p.following = {};
            p.turns = std::move(shown);
            // Read from `p.turns` after the assignment, since `shown` has been moved from by then.
            p.arrival_baseline = p.turns.size();
        });
        draw();
    }
};

TEST_F(TurnRowsTest, TextsAreDrawnAsMarkdownAndMessagesAsTheyWereWritten) {
    begin();
    api::Turn routine{api::Turn::Routine{"Nightly", "Check **every** build"}};
    api::Turn task{api::Turn::Task{"Triage", "done", "Closed `3` issues"}};
    show_turns(
        {you("Is **this** bold?"), reply("## Findings\n\nIt is **bold** here."), routine, task});
    EXPECT_TRUE(window().has_text("Is **this** bold?")) << "a message keeps its asterisks";
    EXPECT_TRUE(window().has_text("Findings")) << "a heading without its marks";
    EXPECT_FALSE(window().has_text("## Findings"));
    EXPECT_TRUE(window().has_text("It is bold here."));
    EXPECT_TRUE(window().has_text("Closed 3 issues"));
    EXPECT_FALSE(window().has_text("Check every build")) << "a closed routine shows no goal";

    // The routine is the third turn, hence index 2. Opening it reveals the goal, drawn without its
    // asterisks.
    cx.click(window(), window().bounds_of(ui::ElementId("routine", 2))->center());
    draw();
    EXPECT_TRUE(window().has_text("Check every build"));

    // The followed run's partial reply is Markdown too.
    change([](Velmora& p, ui::Context<Velmora>&) {
        // The run has to be started first, as `run()` is dereferenced on the next line.
        p.following = state::Following::start("run-1");
        p.following.run()->partial = "Looking at *the* logs";
    });
    draw();
    EXPECT_TRUE(window().has_text("Looking at the logs"));
    EXPECT_TRUE(window().has_text("Writing"));
}

TEST_F(TurnRowsTest, AReplyWithTextHasACopyButtonThatCopiesItsMarkdown) {
    begin();
    const std::string text = "Use `make` and **then** test.";
    // The replies are turns 1 and 2, which gives the ids reply-1 and reply-2.
    show_turns({you("How?"), reply(text), reply("", "The run failed")});
    EXPECT_FALSE(shows("copy:reply-2")) << "an error alone has nothing to copy";
    ASSERT_TRUE(shows("copy:reply-1"));
    std::string prefix;
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { prefix = p.key_prefix(c); });
    const ui::Bounds button = *window().bounds_of("copy:reply-1");
    // The key is the pane's prefix, then turn 1, then block 0 of its Markdown.
    const std::optional<ui::Bounds> body = window().bounds_of(ui::ElementId(prefix + ".t1.0"));
    ASSERT_TRUE(body) << "the reply's first block, keyed from its Markdown key";
    EXPECT_NEAR(button.origin.x, body->origin.x - 8, 0.5) << "the button line sits 8 further left";
    EXPECT_GT(button.origin.y, body->origin.y);

    cx.click(window(), button.center());
    draw();
    EXPECT_EQ(cx.read_from_clipboard(), text) << "the reply's own text, marks and all";
    EXPECT_EQ(read().copied, "reply-1");
    // The test clock is moved on, so the label's return is checked without a real wait.
    cx.advance_clock(std::chrono::milliseconds(1600));
    draw();
    EXPECT_FALSE(read().copied) << "back to Copy after a while";
}

TEST_F(TurnRowsTest, ABubbleCountsItsPicturesAndTrimsItsText) {
    begin();
    // The second text is only white space, so trimming leaves just the picture count, which is
    // singular for 1.
    show_turns({you("", 3), you("  \n ", 1), you("  two words \n")});
    EXPECT_TRUE(window().has_text("3 images"));
    EXPECT_TRUE(window().has_text("1 image"));
    EXPECT_TRUE(window().has_text("two words"));
    EXPECT_FALSE(window().has_text("  two words \n"));
}

}  // namespace
}  // namespace pane_test
