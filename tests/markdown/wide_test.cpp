/*
 * Checks code blocks and tables that may be wider than the reply: when they scroll and take focus,
 * and what the Wrap and Copy buttons do. A block's scroll position, wrap flag and focus handle
 * live in the reply's BlockStates map, outside the drawn elements, so they last from one draw to
 * the next. Scroll offsets start at 0 and go negative to the right, 32 px for each arrow key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "markdown/view.h"
#include "ui/frame.h"

namespace {

using markdown_test::ReplyWindow;

// The middle line has over 130 characters and cannot fit in 400 px, while "short" can.
const std::string kLong = "```js\nconst line = \"" + std::string(120, 'x') + "\";\nshort\n```";

// The key must belong to a block already drawn with a state. Tests keep the reference across key
// presses and read new offsets through it; after the map is replaced the state has to be looked up
// again.
const markdown::BlockState& state(ReplyWindow& w, const std::string& key) {
    return w.read().blocks->at(key).read(w.cx);
}

TEST(MarkdownWide, ACodeBlockThatFitsHasNoWrapButtonAndTakesNoFocus) {
    ReplyWindow w("```\nshort\n```");
    EXPECT_TRUE(w.window->has_id("block:r.0"));
    EXPECT_TRUE(w.window->has_id("copy:r.0"));
    EXPECT_FALSE(w.window->has_id("wrap"));
    EXPECT_FALSE(w.window->has_text("Wrap"));
    // The handle exists even for a block that fits, so focus can be asked for; after the redraw it
    // must not have stuck.
    state(w, "r.0").focus.focus(*w.window);
    w.cx.run_until_parked();
    EXPECT_FALSE(state(w, "r.0").focus.is_focused(*w.window));  // not focusable
}

TEST(MarkdownWide, ALongLineOffersWrapAndTheArrowsScroll) {
    ReplyWindow w(kLong);
    EXPECT_TRUE(w.window->has_text("js"));  // the language
    EXPECT_TRUE(w.window->has_text("Wrap"));
    const auto& s = state(w, "r.0");
    EXPECT_GT(s.scroll.max_offset().x, 0);
    s.focus.focus(*w.window);
    w.cx.run_until_parked();
    ASSERT_TRUE(s.focus.is_focused(*w.window));
    w.cx.simulate_keystrokes(*w.window, "right right");
    EXPECT_EQ(s.scroll.offset().x, -64);
    w.cx.simulate_keystrokes(*w.window, "left");
    EXPECT_EQ(s.scroll.offset().x, -32);
    w.cx.simulate_keystrokes(*w.window, "left left");
    // From -32 two more steps would give +32; the offset stops at 0.
    EXPECT_EQ(s.scroll.offset().x, 0);  // never past the start
}

TEST(MarkdownWide, WrapMakesTheTextWrapAndTheButtonStays) {
    ReplyWindow w(kLong);
    const float one_line = w.bounds("r.0").size.height;
    w.cx.click(*w.window, "wrap");
    EXPECT_TRUE(w.window->has_text("Unwrap"));
    EXPECT_TRUE(state(w, "r.0").wrap);
    EXPECT_GT(w.bounds("r.0").size.height, one_line);  // the long line now takes several
    // Wrapped lines end inside the block, which leaves nothing to scroll.
    EXPECT_EQ(state(w, "r.0").scroll.max_offset().x, 0);
    w.cx.click(*w.window, "wrap");
    EXPECT_TRUE(w.window->has_text("Wrap"));
    EXPECT_EQ(w.bounds("r.0").size.height, one_line);
}

TEST(MarkdownWide, ScrollAndWrapSurviveRedrawsAndAFreshMapForgetsThem) {
    ReplyWindow w(kLong + "\n\nmore");
    w.cx.click(*w.window, "wrap");
    // Text added at the end leaves the code block's key r.0 as it was, so its state is found
    // again.
    w.change([](markdown_test::Reply& r) { r.text += "\n\nand a new paragraph"; });
    EXPECT_TRUE(w.window->has_text("Unwrap"));
    w.change([](markdown_test::Reply& r) {
        r.blocks = std::make_shared<markdown::BlockStates>();  // another thread opened
    });
    EXPECT_TRUE(w.window->has_text("Wrap"));
    EXPECT_FALSE(w.window->has_text("Unwrap"));
}

TEST(MarkdownWide, CopyShowsCopiedOnItsOwnBlockOnly) {
    ReplyWindow w("```\nfirst\n```\n\n```\nsecond\n```");
    w.cx.click(*w.window, "copy:r.1");
    ASSERT_EQ(w.read().copies.size(), 1u);
    // The copied text is the code alone, without the fences or a newline at the end.
    EXPECT_EQ(w.read().copies[0], (std::pair<std::string, std::string>{"r.1", "second"}));
    EXPECT_EQ(w.cx.test_services().clipboard, "second");
    // Joins id and label because both blocks have a copy button, and the label alone would not
    // tell which one changed.
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& l : w.window->last_frame()->labels())
            if (l.id) out.push_back(l.id->to_string() + "=" + l.label);
        return out;
    };
    const auto shown = labels();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "copy:r.1=Copied"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "copy:r.0=Copy"), shown.end());
}

TEST(MarkdownWide, AWideTableScrollsAndTakesFocusButHasNoTools) {
    // Five columns of at least 80 px need 400 px and the reply has 300, so about 100 px can be
    // scrolled and one step of 32 fits.
    ReplyWindow w("| a | b | c | d | e |\n|---|---|---|---|---|\n| 1 | 2 | 3 | 4 | 5 |", 300);
    EXPECT_FALSE(w.window->has_id("copy:r.0"));
    EXPECT_FALSE(w.window->has_id("wrap"));
    const auto& s = state(w, "r.0");
    EXPECT_GT(s.scroll.max_offset().x, 0);
    s.focus.focus(*w.window);
    w.cx.run_until_parked();
    w.cx.simulate_keystrokes(*w.window, "right");
    EXPECT_EQ(s.scroll.offset().x, -32);
}

}  // namespace
