// The Bluesky page's state and its calls to the service: pages, the load stamp, the action
// bodies, the length rule and what the service's answers leave behind.
#include <algorithm>

#include "bluesky_fixture.h"

using namespace pane_test;

namespace {

// Builds the uri and cid pair that a reply body carries twice, once as its parent and once as its
// root.
api::Json ref(const std::string& uri, const std::string& cid) {
    return api::Json{{"uri", uri}, {"cid", cid}};
}

TEST_F(BlueskyTest, TheFirstPageLoadsAndLoadMoreJoinsTheNext) {
    // Showing the page only starts the load. The answer is applied during draw(), so the check
    // between the two sees the page with no feed at all, not with an empty one.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Bluesky, c); });
    EXPECT_FALSE(state().feed) << "nothing shown until the page arrives";
    draw();
    ASSERT_TRUE(state().feed);
    EXPECT_EQ(feed().posts.size(), 4u);
    EXPECT_EQ(feed().cursor, "4");
    EXPECT_TRUE(shows("bsky-more"));

    // "4" is the cursor the first page returned. A load with a cursor appends instead of
    // replacing: 4 posts and 2 more make 6, so index 4 is the first post of the second page. That
    // page brings no cursor, which removes the Load more button.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_load(std::string("4"), c); });
    EXPECT_TRUE(state().loading_more);
    draw();
    EXPECT_FALSE(state().loading_more);
    EXPECT_EQ(feed().posts.size(), 6u);
    EXPECT_EQ(feed().posts[4].author.handle, "erin.example.social");
    EXPECT_FALSE(feed().cursor);
    EXPECT_FALSE(shows("bsky-more"));
    EXPECT_TRUE(shows("bsky-by-5")) << "positions go on across pages";
}

TEST_F(BlueskyTest, OnlyTheNewestLoadIsApplied) {
    show();
    // Two tab switches: the first answer comes last and is dropped.
    controls({{"feedHoldMs", {{"following", 300}}}});
    // Each open raises the stamp: show() leaves it at 1 and the two opens take it to 3. The answer
    // for the following tab is held for 300 ms and arrives carrying an older stamp, so the empty
    // list and the 6 notices of the second tab must stay.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.bluesky_open(false, c);
        p.bluesky_open(true, c);
    });
    draw();
    EXPECT_EQ(state().generation, 3u);
    ASSERT_TRUE(state().feed);
    EXPECT_TRUE(feed().posts.empty());
    EXPECT_EQ(feed().notices.size(), 6u);

    // A tab switch while Load more is on its way.
    controls({{"feedHoldMs", api::Json::object()}});
    // The hold is lifted for this switch so that the following tab has its posts and its button
    // again. Then it is set anew, so that only the Load more request is slow.
    tab(false);
    controls({{"feedHoldMs", {{"following", 300}}}});
    click("bsky-more");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_open(true, c); });
    draw();
    // The switch has to clear this flag itself, because the answer to the overtaken Load more is
    // dropped. Its posts must not be appended to the other tab either.
    EXPECT_FALSE(state().loading_more);
    EXPECT_TRUE(feed().posts.empty());
    EXPECT_EQ(feed().notices.size(), 6u);
}

TEST_F(BlueskyTest, EachActionSendsItsBody) {
    show();
    // Copies, not references: each action loads the tab again and replaces the posts that feed()
    // returns.
    const bluesky::Post first = feed().posts[0];
    const bluesky::Post liked = feed().posts[1];
    const bluesky::Post third = feed().posts[2];
    ASSERT_TRUE(liked.liked);

    // Post 1 is already liked, so the same button sends an unlike. That names the like record by
    // its own uri and leaves the cid empty, while a like names the post by uri and cid.
    click("bsky-like-1");
    click("bsky-like-0");
    click("bsky-repost-0");
    // The uri of the new repost record is known only from the reloaded feed. The second press must
    // send this uri, not the one of the post.
    const std::optional<std::string> reposted = feed().posts[0].reposted;
    ASSERT_TRUE(reposted) << "the tab was loaded again after each action";
    click("bsky-repost-0");
    click("bsky-reply-2");
    type(true, "Agreed");
    click("bsky-reply-send");
    EXPECT_EQ(text_of(true), "") << "the reply went: its input is emptied";
    EXPECT_FALSE(state().reply_to);
    EXPECT_EQ(state().status, std::make_pair(std::string("Replied."), false));
    type(false, "  Hello there \n");
    click("bsky-post");

    // The order follows the clicks above. The reply names the post it answers as parent and takes
    // its root from that post's own root. The plain post has neither key, and its text keeps the
    // blanks around it.
    const api::Json expected = api::Json::array({
        {{"action", "unlike"}, {"uri", *liked.liked}, {"cid", ""}},
        {{"action", "like"}, {"uri", first.uri}, {"cid", first.cid}},
        {{"action", "repost"}, {"uri", first.uri}, {"cid", first.cid}},
        {{"action", "unrepost"}, {"uri", *reposted}, {"cid", ""}},
        {{"action", "post"},
         {"text", "Agreed"},
         {"parent", ref(third.uri, third.cid)},
         {"root", ref(third.root.uri, third.root.cid)}},
        {{"action", "post"}, {"text", "  Hello there \n"}},
    });
    const api::Json sent = acts();
    // Stops here on a different count, because the loop below indexes both arrays by the length of
    // the expected one.
    ASSERT_EQ(sent.size(), expected.size()) << sent.dump(1);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sent[i].dump(), expected[i].dump()) << i;
    EXPECT_EQ(text_of(false), "");
}

TEST_F(BlueskyTest, APostMayHoldThreeHundredCharacters) {
    show();
    // The limit counts what a reader sees as one character, not bytes or code points. An e with
    // its accent is 2 code points, the joined family 5 and a flag 2, yet each counts once: 100 +
    // 100 + 99 + 1 = 300. In code points the same text would be 899.
    std::string three_hundred;
    for (int i = 0; i < 100; ++i) three_hundred += "e\u0301";  // combining mark
    for (int i = 0; i < 100; ++i) three_hundred += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    for (int i = 0; i < 99; ++i) three_hundred += "\U0001F1EB\U0001F1F7";  // a flag
    three_hundred += "a";
    const std::string typed = " \n" + three_hundred + "  ";

    // The added b makes 301, so the counter shows 300 - 301 = -1. The blanks at both ends are left
    // out of the count, though they are sent with the text.
    const std::string over = " \n" + three_hundred + "b  ";
    type(false, over);
    EXPECT_TRUE(window().has_text("-1"));
    EXPECT_EQ(colour_of("-1"), theme().accent);
    click("bsky-post");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_post(false, c); });  // Enter
    draw();
    EXPECT_TRUE(acts().empty());
    EXPECT_EQ(text_of(false), over);

    type(false, typed);
    EXPECT_TRUE(window().has_text("0"));
    EXPECT_EQ(colour_of("0"), theme().muted);
    click("bsky-post");
    ASSERT_EQ(acts().size(), 1u);
    EXPECT_EQ(acts()[0]["text"], typed) << "sent as typed";
    EXPECT_EQ(state().status, std::make_pair(std::string("Posted."), false));
    EXPECT_EQ(text_of(false), "");
    EXPECT_EQ(feed().posts[0].text, typed) << "the tab was loaded again";

    // The last one is the ideographic space, so the blank test has to know Unicode spaces and not
    // just the ASCII ones. The count stays at 1 from the post sent above.
    for (const char* blank : {"", " \n\t ", "\u3000"}) {
        type(false, blank);
        click("bsky-post");
        EXPECT_EQ(acts().size(), 1u) << "blank: nothing sent";
    }
    // A reply without a target sends nothing.
    type(true, "orphan");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_post(true, c); });
    draw();
    EXPECT_EQ(acts().size(), 1u);
}

TEST_F(BlueskyTest, WhatTheAnswersLeave) {
    struct Case {
        api::Json answer;
        std::optional<std::pair<std::string, bool>> status;
        bool emptied;  // the input emptied and the tab loaded again
    };
    // Only the boolean true under "error" is a refusal; the string "yes" counts as taken. A
    // missing message leaves no status, and since the second case follows one that set "Slow
    // down.", it also shows that an old status does not linger.
    const Case cases[] = {
        {{{"error", true}, {"message", "Slow down."}}, std::make_pair("Slow down.", true), false},
        {{{"error", true}}, std::nullopt, false},
        {{{"message", "Queued."}}, std::make_pair("Queued.", false), true},
        {{{"error", "yes"}, {"message", "Odd."}}, std::make_pair("Odd.", false), true},
        {api::Json::object(), std::nullopt, true},
    };
    show();
    for (const Case& c : cases) {
        tab(false);
        click("bsky-reply-0");
        type(true, "words");
        controls({{"actAnswers", api::Json::array({c.answer})}});
        // Read after the tab switch, which raises the stamp too, so that the difference below
        // comes from the reply alone.
        const std::uint64_t generation = state().generation;
        click("bsky-reply-send");
        EXPECT_EQ(state().status, c.status) << c.answer.dump();
        EXPECT_FALSE(state().busy);
        EXPECT_EQ(text_of(true), c.emptied ? "" : "words") << c.answer.dump();
        EXPECT_EQ(state().reply_to.has_value(), !c.emptied) << c.answer.dump();
        // Taken: the stamp is raised, and once more by the reload.
        EXPECT_EQ(state().generation, generation + (c.emptied ? 2 : 0)) << c.answer.dump();
        if (c.status) {
            EXPECT_TRUE(window().has_text(c.status->first));
            EXPECT_EQ(colour_of(c.status->first),
                      c.status->second ? theme().accent : theme().muted);
        }
    }
}

TEST_F(BlueskyTest, AReconnectAnswerLeavesOnlyTheNotice) {
    show();
    click("bsky-reply-2");
    type(true, "kept");
    controls({{"connected", false}});
    const std::uint64_t generation = state().generation;
    click("bsky-reply-send");
    ASSERT_TRUE(state().feed);
    // Compares the whole feed: posts, cursor and notices must be back at their defaults, with only
    // the reconnect path set.
    EXPECT_EQ(feed(), (bluesky::Feed{.reconnect = "/settings/bluesky"}));
    EXPECT_FALSE(state().status);
    // The draft and its target are kept although the notice hides the reply box, so the words are
    // not lost.
    EXPECT_EQ(text_of(true), "kept");
    EXPECT_TRUE(state().reply_to);
    EXPECT_EQ(state().generation, generation) << "no reload";
    EXPECT_TRUE(shows("bsky-reconnect"));
    EXPECT_FALSE(shows("bsky-following"));
    EXPECT_FALSE(shows("bsky-reply-send"));
}

TEST_F(BlueskyTest, BusyHoldsBackPostsButNotLikes) {
    show();
    type(false, "first");
    const bluesky::Post post = feed().posts[0];
    // All three calls run within one update, so no answer can clear the busy flag between them.
    // The second post is dropped, not queued, while the like does not look at the flag.
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.bluesky_post(false, c);
        EXPECT_TRUE(p.bluesky.busy);
        p.bluesky_post(false, c);
        p.bluesky_toggle("like", post.uri, post.cid, c);
    });
    draw();
    std::vector<std::string> sent;
    for (const auto& body : acts()) sent.push_back(body["action"]);
    std::sort(sent.begin(), sent.end());  // both were on their way at once
    EXPECT_EQ(sent, (std::vector<std::string>{"like", "post"}));
    EXPECT_FALSE(state().busy);
}

TEST_F(BlueskyTest, FailuresKeepWhatWasThere) {
    show();
    // The fault hits a single request: the first Load more fails and the second goes through. That
    // works because the failure leaves the cursor "4" in place, and 4 + 2 posts make 6.
    faults({{"throttled", 1}, {"only", "getFeed"}});
    click("bsky-more");
    EXPECT_EQ(feed().posts.size(), 4u);
    EXPECT_EQ(feed().cursor, "4") << "Load more can be pressed again";
    EXPECT_FALSE(state().loading_more);
    EXPECT_TRUE(read().notice);
    click("bsky-more");
    EXPECT_EQ(feed().posts.size(), 6u);

    // Opening the tab again goes back to the first page, which is why the last check of this test
    // expects 4 posts and not 6.
    tab(false);
    click("bsky-reply-1");
    type(true, "again");
    faults({{"throttled", 1}, {"only", "bluesky.act"}});
    click("bsky-reply-send");
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(state().status);
    EXPECT_EQ(text_of(true), "again");
    EXPECT_TRUE(state().reply_to);

    // An answer that is no feed goes the same way, and the feed stays.
    faults({{"malformed", 1}, {"only", "getFeed"}});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // The earlier failures left a notice; it is cleared so that the one checked below comes
        // from this load.
        p.notice.reset();
        p.bluesky_load(std::string("4"), c);
    });
    draw();
    EXPECT_TRUE(read().notice);
    EXPECT_EQ(feed().posts.size(), 4u);
}

TEST_F(BlueskyTest, SignedOutNothingIsSentAndTheInputsEmpty) {
    show();
    type(false, "a draft");
    click("bsky-reply-0");
    type(true, "a reply");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    cx.run_until_parked();
    EXPECT_EQ(text_of(false), "");
    EXPECT_EQ(text_of(true), "");
    EXPECT_FALSE(state().feed);
    EXPECT_FALSE(state().reply_to);

    // Counted after signing out, so the loads of the signed-in part do not blur the comparison.
    // Showing the page, opening a tab and liking must all end before a request is made.
    const std::size_t loads = requests("getFeed");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.show(View::Bluesky, c);
        p.bluesky_open(true, c);
        p.bluesky_toggle("like", "at://x", "y", c);
    });
    cx.run_until_parked();
    EXPECT_EQ(requests("getFeed"), loads);
    EXPECT_TRUE(acts().empty());
}

}  // namespace
