/*
 * Checks what Velmora::blank() gives a pane: its starting state, the service address it takes from
 * VELMORA_URL, and the two composer flags. One flag says whether the text has more than white
 * space, the other whether it has no characters at all, so a composer of blanks sets neither. The
 * flags are tested by direct calls to composer_changed() and again through typed text, up to the
 * sign-out that empties the input.
 */
#include "pane_fixture.h"

namespace pane_test {
namespace {

TEST_F(PaneTest, ANewPaneIsSignedOutOnTheThreadsPage) {
    const Velmora& p = read();
    EXPECT_EQ(p.page, View::Threads);
    EXPECT_EQ(p.previous_page, View::Threads);
    EXPECT_TRUE(p.sidebar_shown);
    EXPECT_FALSE(p.menu);
    EXPECT_TRUE(p.composer_empty);
    EXPECT_FALSE(p.composer_has_text);
    EXPECT_FALSE(p.client);
    EXPECT_EQ(p.sign_in, SignIn{SignIn::Idle{}});
    EXPECT_TRUE(p.voice.idle());
    EXPECT_EQ(p.stamp, 0u);
    EXPECT_FALSE(p.signed_in || p.connecting || p.offline || p.suspended || p.split_open);
    EXPECT_EQ(p.base_url, VELMORA_DEFAULT_URL);
    EXPECT_EQ(*p.composer.read(cx).placeholder, "Message");

    // Each pane draws its own notification prefix: "{uuid}:".
    auto other = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    const std::string& prefix = p.inbox.prefix;
    // A UUID written out is 36 characters, and the colon makes 37.
    EXPECT_EQ(prefix.size(), 37u);
    EXPECT_EQ(prefix.back(), ':');
    EXPECT_NE(prefix, other.read(cx).inbox.prefix);
}

TEST_F(PaneTest, TheServiceAddressComesFromTheEnvironmentUnchanged) {
    env.set("VELMORA_URL", "http://127.0.0.1:9/");
    auto other = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    EXPECT_EQ(other.read(cx).base_url, "http://127.0.0.1:9/");
    // A byte of 0xff cannot occur in UTF-8; with such a value the default address is used, not a
    // repaired one.
    env.set("VELMORA_URL", "http://127.0.0.1:9/\xff");
    auto broken = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    EXPECT_EQ(broken.read(cx).base_url, VELMORA_DEFAULT_URL);
}

TEST_F(PaneTest, TheComposerFlagsFollowItsTextAndRedrawOnlyWhenTheyChange) {
    struct Case {
        const char* text;
        bool has_text, empty, redraw;
    };
    // Each row starts from the flags the row before left, so the order matters: the first finds a
    // new, empty composer, "hi" turns has_text on and redraws, and "hi there" changes neither flag
    // and must not.
    const Case cases[] = {
        {"  ", false, false, true},    // blanks are not text, but not empty either
        {"   ", false, false, false},  // neither flag changed
        {"hi", true, false, true},        {"hi there", true, false, false},
        {"\u3000\n", false, false, true},  // Unicode white space counts as blank
        {"", false, true, true},
    };
    for (const auto& c : cases) {
        const int before = redraws;
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) { p.composer_changed(c.text, pcx); });
        cx.run_until_parked();
        EXPECT_EQ(read().composer_has_text, c.has_text) << c.text;
        EXPECT_EQ(read().composer_empty, c.empty) << c.text;
        EXPECT_EQ(redraws > before, c.redraw) << c.text;
    }
}

TEST_F(PaneTest, TypingInTheComposerSetsItsFlagsAndSignOutRebuildsIt) {
    type_into_composer("a draft");
    EXPECT_TRUE(read().composer_has_text);
    EXPECT_FALSE(read().composer_empty);
    const auto input = read().composer;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    cx.run_until_parked();
    EXPECT_EQ(read().composer, input);  // the same input, emptied
    EXPECT_EQ(input.read(cx).text(), "");
    EXPECT_EQ(*input.read(cx).placeholder, "Message");
    EXPECT_TRUE(read().composer_empty);
    EXPECT_FALSE(read().composer_has_text);
}

}  // namespace
}  // namespace pane_test
