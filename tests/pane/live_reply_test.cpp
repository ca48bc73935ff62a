/*
 * Checks that a streamed reply, drawn from blocks kept between frames, ends up laid out exactly as
 * if all its blocks were built anew. The fixture opens a thread with a running reply, grows it in
 * four chunks and maps the keys of the visible blocks to their bounds. The tests compare that map
 * with the one from drawn_whole(), some of them after scrolling, resizing, zooming or switching a
 * code block to wrap. The kept map has to be taken first: drawn_whole() throws the kept blocks
 * away.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "markdown/render.h"

namespace pane_test {
namespace {

api::Turn you(std::string text) {
    return {api::Turn::You{std::move(text), std::nullopt, std::nullopt, 0}};
}

// Paragraph i of the reply as it is drawn.
std::string paragraph(int i) {
    // Has no asterisks or backticks, since the text searched for is the rendered one. The wording
    // has to stay in step with long_reply(); otherwise has_text() looks for something that is
    // nowhere, and the check that paragraph 0 is out of view passes for the wrong reason.
    return "Paragraph " + std::to_string(i) +
           " tells what the build did in some detail, with bold words and code in it so that the "
           "line is long enough to wrap at least once in the transcript.";
}

// Paragraphs long enough to wrap, with a list, a code block and a table among them.
std::string long_reply(int paragraphs) {
    std::string text;
    for (int i = 0; i < paragraphs; ++i) {
        text += "Paragraph " + std::to_string(i) +
                " tells what the build did in some detail, with **bold** words and `code` in it "
                "so that the line is long enough to wrap at least once in the transcript.\n\n";
        const std::string n = std::to_string(i);
        // The last digit of i picks the extras: with 40 paragraphs, lists follow 3, 13, 23 and 33,
        // code blocks 5, 15, 25 and 35, tables 7, 17, 27 and 37.
        if (i % 10 == 3) text += "1. First\n2. Second\n3. Third\n\n";
        if (i % 10 == 5) text += "```cpp\nint main() {\n    return " + n + ";\n}\n```\n\n";
        if (i % 10 == 7) text += "| File | Lines |\n|---|---:|\n| a.cpp | " + n + " |\n\n";
    }
    return text;
}

// A followed run on an open thread whose reply grows by chunks, as streaming brings them.
class LiveReplyTest : public FlowTest {
protected:
    void stream(const std::string& partial) {
        begin();
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.connecting = false;
            p.turns = {you("Tell me about the build")};
            p.arrival_baseline = p.turns.size();
            p.following = state::Following::start("run-1");
            p.following.run()->partial = partial;
        });
        // Each chunk goes in through its own change(), so the reply is extended four times and not
        // set once. long_reply() ends in a blank line, so the chunks together make one new last
        // paragraph.
        for (int chunk = 0; chunk < 4; ++chunk) {
            change([&](Velmora& p, ui::Context<Velmora>&) {
                p.following.run()->partial += " and more words " + std::to_string(chunk);
            });
        }
        cx.run_until_parked();
    }
    std::string live_key(std::size_t block) {
        std::string key;
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            key = p.key_prefix(c) + ".live." + std::to_string(block);
        });
        return key;
    }
    // Where the reply's blocks were drawn, by key: those the last frame showed in the list.
    std::map<std::string, ui::Bounds> drawn_blocks() {
        const std::size_t count = read().parsed.get(read().following.run()->partial)->size();
        const ui::Bounds shown = read().log.list.viewport();
        std::map<std::string, ui::Bounds> out;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string key = live_key(i);
            // A block out of view may have no bounds, or bounds that miss the viewport. Both are
            // left out, so two maps differ only by what can be seen.
            const auto b = window().bounds_of(ui::ElementId(key));
            if (b && b->intersect(shown).size.height > 0) out[key] = *b;
        }
        return out;
    }
    // The same after one frame that builds every block anew.
    std::map<std::string, ui::Bounds> drawn_whole() {
        with_pane([](Velmora& p, ui::Context<Velmora>&) {
            // An empty store leaves the next frame nothing to reuse, which makes its bounds the
            // reference for the kept ones.
            p.log.live_blocks = std::make_shared<markdown::Kept>();
        });
        window().refresh();
        window().draw();
        return drawn_blocks();
    }
};

TEST_F(LiveReplyTest, AGrowingReplyIsDrawnWhereBuildingItWholeWouldPutIt) {
    stream(long_reply(40));
    const auto kept = drawn_blocks();
    // Two empty maps would compare equal, so some blocks have to be in view before the comparison
    // means anything.
    ASSERT_GE(kept.size(), 3u);
    EXPECT_TRUE(
        window().has_text("and more words 0 and more words 1 and more words 2 and more words 3"));
    EXPECT_EQ(kept, drawn_whole());
}

TEST_F(LiveReplyTest, BlocksScrolledBackIntoViewAreDrawn) {
    stream(long_reply(40));
    ASSERT_FALSE(window().has_text(paragraph(0))) << "far out of view, so not drawn";
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.log.list.scroll_by(100000);
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_TRUE(window().has_text(paragraph(0)));
    EXPECT_TRUE(window().has_text(paragraph(1)));
    const auto kept = drawn_blocks();
    EXPECT_EQ(kept, drawn_whole());
}

TEST_F(LiveReplyTest, ANewWidthOrZoomLaysTheReplyOutAgain) {
    stream(long_reply(40));
    // The map is in string order, where live.10 comes before live.2, so begin() is some visible
    // block and not necessarily the topmost.
    const float wide = drawn_blocks().begin()->second.size.width;
    window().resize({640, 760});
    cx.run_until_parked();
    const auto narrower = drawn_blocks();
    ASSERT_FALSE(narrower.empty());
    ASSERT_LT(narrower.begin()->second.size.width, wide);

    // The blocks far above took their new heights too: the first frame at the top shows them
    // where they belong.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.log.list.scroll_by(100000); });
    // One frame by hand in place of run_until_parked(), so a position put right a frame later
    // still fails.
    window().refresh();
    window().draw();
    const auto top = drawn_blocks();
    ASSERT_TRUE(top.count(live_key(0))) << "the reply's first block in view";
    EXPECT_EQ(top, drawn_whole());

    zoom::LEVEL = 1.25f;
    with_pane([](Velmora&, ui::Context<Velmora>& c) { c.notify(); });
    cx.run_until_parked();
    const auto zoomed = drawn_blocks();
    EXPECT_EQ(zoomed, drawn_whole());
}

TEST_F(LiveReplyTest, ACodeBlockSwitchedToWrapTakesItsNewHeightAtOnce) {
    // 14 + 120 + 1 = 135 characters on a single line, so that wrapping it makes the block taller.
    const std::string line = "auto answer = " + std::string(120, 'x') + ";";
    stream(long_reply(20) + "```cpp\n" + line + "\n```\n\nThe code above is the whole fix.\n\n");
    // Of n blocks, n - 1 is the paragraph stream() appends, n - 2 the sentence about the fix and n
    // - 3 the code.
    const std::string code = live_key(read().parsed.get(read().following.run()->partial)->size() -
                                      3);  // the code block, then two paragraphs
    const auto it = read().log.blocks->find(code);
    ASSERT_NE(it, read().log.blocks->end());
    it->second.update(
        cx, [](markdown::BlockState& s, ui::Context<markdown::BlockState>&) { s.wrap = true; });
    // One frame, as the wrap button's click brings.
    window().refresh();
    window().draw();
    const auto wrapped = drawn_blocks();
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped, drawn_whole());
}

}  // namespace
}  // namespace pane_test
