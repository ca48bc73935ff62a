// What the Bluesky page shows of its state, and where its clicks lead.
#include "bluesky_fixture.h"
#include "ui/image.h"

using namespace pane_test;

namespace {

// The helpers read the last drawn frame, so a state change shows in them only after change(),
// click() or another draw.
class BlueskyPage : public BlueskyTest {
protected:
    // Heights of the picture tiles drawn (the clip of each picture drawn to cover its tile).
    std::vector<float> tile_heights() {
        // A picture clipped to a height of 100 or less is left out, as is one with no clip or
        // another fit; the heights the tests look for are 160 and 280.
        std::vector<float> out;
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* image = std::get_if<ui::ImagePrimitive>(&p.shape);
            if (image && image->fit == ui::ObjectFit::Cover && p.clip && p.clip->size.height > 100)
                out.push_back(p.clip->size.height);
        }
        return out;
    }
    // Counts pictures of whatever size or fit, avatars included; each comparison adds 0 or 1.
    std::size_t images_drawn() {
        std::size_t n = 0;
        for (const ui::Primitive& p : window().last_frame()->scene().primitives)
            n += std::holds_alternative<ui::ImagePrimitive>(p.shape);
        return n;
    }
    // Addresses gather here over the whole test, so the checks compare with what earlier clicks
    // opened too.
    std::vector<std::string> opened() { return cx.test_services().opened_urls; }
};

TEST_F(BlueskyPage, TheFollowingTimeline) {
    show();
    for (const char* id : {"bluesky-top", "bsky-following", "bsky-notifications", "bluesky",
                           "bsky-post", "bsky-by-0", "bsky-card-1", "bsky-quote-2", "bsky-more"})
        EXPECT_TRUE(shows(id)) << id;
    for (const char* text : {"Bluesky", "Following", "Notifications", "What\u2019s up?", "300",
                             "Alice", "alice.example.social", "2h", "Reposted by Alice",
                             "Replying to Alice", "42", "Load more"})
        EXPECT_TRUE(window().has_text(text)) << text;
    // colour_of() takes the first drawn run with exactly this text, so a string such as "7" serves
    // only if it stands for one thing on the page.
    EXPECT_EQ(colour_of("Following"), theme().background) << "the shown tab is filled";
    EXPECT_EQ(colour_of("Notifications"), theme().muted);
    EXPECT_EQ(colour_of("7"), theme().text) << "a liked post's count";
    EXPECT_EQ(colour_of("42"), theme().muted);
    EXPECT_LE(window().bounds_of("bsky-posts")->size.width, 640);

    // The avatars and pictures came from the image host: two tiles of 160 share a row.
    EXPECT_GE(images_drawn(), 5u);
    const std::vector<float> two = tile_heights();
    EXPECT_EQ(std::count(two.begin(), two.end(), 160.f), 2) << two.size();

    // Loads the second page, which brings a single picture; with no neighbour to share the row it
    // is drawn 280 high, where the pair had 160.
    click("bsky-more");
    const std::vector<float> more = tile_heights();
    EXPECT_EQ(std::count(more.begin(), more.end(), 280.f), 1) << "erin's one picture";
}

TEST_F(BlueskyPage, TheNotificationsTab) {
    show();
    click("bsky-notifications");
    EXPECT_TRUE(state().notifications);
    EXPECT_EQ(colour_of("Notifications"), theme().background);
    EXPECT_FALSE(shows("bsky-post")) << "no composer over the notifications";
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(shows("bsky-n-" + std::to_string(i))) << i;
    // Unread ones in the text colour with a dot, read ones muted without.
    EXPECT_EQ(colour_of("Alice liked your post"), theme().text);
    EXPECT_TRUE(shows("bsky-unread-0"));
    EXPECT_EQ(colour_of("Carol followed you"), theme().muted);
    EXPECT_FALSE(shows("bsky-unread-3"));
    // An empty name leaves the words alone; only notices with a post can be answered.
    EXPECT_TRUE(window().has_text("replied to you"));
    EXPECT_TRUE(window().has_text("Which build is that?"));
    EXPECT_FALSE(shows("bsky-nreply-0"));
    EXPECT_TRUE(shows("bsky-nreply-1"));
    EXPECT_TRUE(shows("bsky-nreply-2"));
    EXPECT_FALSE(shows("bsky-nreply-3"));
    EXPECT_GE(images_drawn(), 3u) << "the avatars of the notices";

    // The shown tab, clicked again, loads its first page again.
    const std::uint64_t generation = state().generation;
    // Emptied by hand, so that six notices after the click can come from nowhere but a new load.
    change([](Velmora& p, ui::Context<Velmora>&) { p.bluesky.feed->notices.clear(); });
    click("bsky-notifications");
    EXPECT_EQ(state().generation, generation + 1);
    EXPECT_EQ(feed().notices.size(), 6u);
}

TEST_F(BlueskyPage, ReplyingToAPostAndToANotification) {
    show();
    click("bsky-reply-2");
    EXPECT_EQ(placeholder_of(true), "Reply to carol.example.social");
    EXPECT_TRUE(focused(true));
    EXPECT_TRUE(shows("bsky-reply-send"));
    EXPECT_TRUE(shows("bsky-reply-cancel"));
    EXPECT_FALSE(shows("bsky-post")) << "no new-post composer while replying";
    // Y grows downwards: the send button of post 2 has to lie above the author line of post 3.
    const auto post_box = window().bounds_of("bsky-reply-send");
    const auto next_post = window().bounds_of("bsky-by-3");
    ASSERT_TRUE(post_box && next_post);
    EXPECT_LT(post_box->origin.y, next_post->origin.y) << "the box stands under its post";

    type(true, "draft");
    click("bsky-reply-cancel");
    // Cancel drops the target but not the text, which the next reply takes up again.
    EXPECT_FALSE(state().reply_to);
    EXPECT_EQ(text_of(true), "draft");
    EXPECT_TRUE(shows("bsky-post"));
    EXPECT_FALSE(shows("bsky-reply-send"));

    click("bsky-notifications");
    click("bsky-nreply-2");
    EXPECT_EQ(placeholder_of(true), "Reply to erin.example.social");
    EXPECT_EQ(text_of(true), "draft") << "only the placeholder changes";
    EXPECT_TRUE(focused(true));
    ASSERT_TRUE(state().reply_to);
    EXPECT_EQ(state().reply_to->handle, "erin.example.social");
    // A notice is answered through the post it carries: that post's uri becomes the key, and its
    // root is handed on.
    EXPECT_EQ(state().reply_to->key, feed().notices[2].post->uri);
    EXPECT_EQ(state().reply_to->root, feed().notices[2].post->root);
    EXPECT_TRUE(shows("bsky-reply-send"));
    EXPECT_TRUE(window().has_text("295"));

    click("bsky-nreply-1");  // another target replaces it
    EXPECT_EQ(placeholder_of(true), "Reply to bob.example.social");
    click("bsky-reply-send");
    // The reply goes to the target chosen last: one action was received, and its parent is the
    // post of notice 1, not of notice 2.
    ASSERT_EQ(acts().size(), 1u);
    EXPECT_EQ(acts()[0]["parent"]["uri"], feed().notices[1].post->uri);
}

TEST_F(BlueskyPage, WhatTheColumnShowsFirst) {
    show();
    // Kept beside the feed, so it should outlive a feed that is absent and one that failed.
    const std::pair<std::string, bool> status{"Posted.", false};

    // No feed at all means the first page is still loading, unlike the empty Feed further down,
    // which is loaded and has nothing in it.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.bluesky.feed.reset();
        p.bluesky.status = status;
    });
    EXPECT_TRUE(shows("loading"));
    EXPECT_TRUE(shows("bsky-status"));
    EXPECT_TRUE(shows("bsky-following")) << "the tabs show while the first page loads";
    EXPECT_FALSE(shows("bsky-post"));

    // A reconnect path outranks the error text: the button takes the place of the message, and the
    // tabs go.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.bluesky.feed =
            bluesky::Feed{.error = "Bluesky is down.", .reconnect = "/settings/bluesky"};
    });
    EXPECT_TRUE(shows("bsky-reconnect"));
    EXPECT_TRUE(window().has_text("Reconnect " + read().account_handle));
    EXPECT_TRUE(shows("bsky-status"));
    EXPECT_FALSE(shows("bsky-following"));
    EXPECT_FALSE(window().has_text("Bluesky is down."));
    EXPECT_FALSE(shows("loading"));
    click("bsky-reconnect");
    EXPECT_EQ(opened(), std::vector<std::string>{url() + "/settings/bluesky"});

    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.bluesky.status.reset();
        // A cursor alone does not bring Load more back while an error stands with no posts.
        p.bluesky.feed = bluesky::Feed{.cursor = "4", .error = "Bluesky is down."};
    });
    EXPECT_TRUE(shows("bsky-error"));
    EXPECT_FALSE(shows("bsky-post")) << "an error alone shows nothing else";
    EXPECT_FALSE(shows("bsky-more"));

    change([&](Velmora& p, ui::Context<Velmora>&) { p.bluesky.feed = bluesky::Feed{}; });
    EXPECT_TRUE(window().has_text("No posts yet."));
    EXPECT_TRUE(shows("bsky-post"));
    EXPECT_TRUE(shows("bsky-posts"));
    change([&](Velmora& p, ui::Context<Velmora>&) { p.bluesky.notifications = true; });
    EXPECT_TRUE(window().has_text("No notifications yet."));

    // Loads the timeline again, since the bounds of post 3 are needed below and the feed was just
    // left empty.
    tab(false);
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.bluesky.feed->error = "Some posts are missing.";
        p.bluesky.loading_more = true;
    });
    const auto error = window().bounds_of("bsky-error");
    const auto last = window().bounds_of("bsky-by-3");
    ASSERT_TRUE(error && last);
    EXPECT_GT(error->origin.y, last->origin.y) << "with posts the error comes last";
    EXPECT_FALSE(shows("bsky-more")) << "the loading note stands in for Load more";
}

TEST_F(BlueskyPage, LinksOpenOnlyWebAddresses) {
    show();
    const std::string bad[] = {"javascript:alert(1)", "file:///etc/passwd", "velmora-x://run"};
    const std::string good[] = {"https://example.social/p/1", "http://example.social/p/2"};
    bluesky::Feed posts;
    bluesky::Feed notices;
    // Bad addresses come first, so rows 0 to 2 must open nothing and rows 3 and 4 must open their
    // link from each place that carries it.
    for (const std::string& address : {bad[0], bad[1], bad[2], good[0], good[1]}) {
        bluesky::Post post{.uri = "at://p/" + address, .author = {"h.example", "H"}};
        post.url = address;
        post.external = bluesky::External{.url = address, .title = "T"};
        post.quote = bluesky::Quote{.name = "Q", .handle = "q.example", .url = address};
        posts.posts.push_back(post);
        bluesky::Notice notice{.reason = "like", .author = {"h.example", "H"}, .url = address};
        notices.notices.push_back(notice);
    }
    change([&](Velmora& p, ui::Context<Velmora>&) { p.bluesky.feed = posts; });
    for (int i = 0; i < 5; ++i) {
        for (const char* prefix : {"bsky-by-", "bsky-card-", "bsky-quote-"})
            click(prefix + std::to_string(i));
    }
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.bluesky.notifications = true;
        p.bluesky.feed = notices;
    });
    for (int i = 0; i < 5; ++i) click("bsky-n-" + std::to_string(i));
    std::vector<std::string> expected;
    // Three links per post (author, card, quote) times two good addresses is six; the two notices
    // make eight.
    for (int round = 0; round < 3; ++round)
        for (const std::string& address : good) expected.push_back(address);
    expected.insert(expected.end(), std::begin(good), std::end(good));
    std::vector<std::string> got = opened();
    // The clicks go post by post, the expectation alternates the two addresses, so both are
    // sorted. Repeats still count: a link opened once too often would show.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    // A reconnect path is put after the service address only when it starts at its root.
    for (const char* path : {"@evil.example/x", "evil.example", ".evil.example/x"}) {
        // Joined straight to the service address, "@evil.example/x" would turn that address into
        // user information and make evil.example the host. The button is still drawn, as click()
        // demands, but opens nothing.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.bluesky.feed = bluesky::Feed{.reconnect = path};
        });
        click("bsky-reconnect");
    }
    EXPECT_EQ(opened().size(), expected.size());
}

TEST_F(BlueskyPage, TheCounterAndTheSendButton) {
    show();
    // Gives the opacity of the first run with this text, which is how a disabled button shows
    // here: below 1.
    auto opacity_of = [&](const std::string& text) {
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* run = std::get_if<ui::TextPrimitive>(&p.shape);
            if (run && run->line && run->line->text() == text) return p.opacity;
        }
        return -1.f;
    };
    EXPECT_LT(opacity_of("Post"), 1) << "empty: disabled";
    // Blanks alone use up nothing and make no post, so 300 remain and the button stays disabled.
    type(false, " \n ");
    EXPECT_TRUE(window().has_text("300"));
    EXPECT_LT(opacity_of("Post"), 1);
    type(false, "hello");
    EXPECT_TRUE(window().has_text("295"));
    EXPECT_EQ(opacity_of("Post"), 1);
    // Being busy disables the button without touching the counter, which still gives 300 less the
    // five characters of "hello".
    change([](Velmora& p, ui::Context<Velmora>&) { p.bluesky.busy = true; });
    EXPECT_LT(opacity_of("Post"), 1) << "busy";
    EXPECT_TRUE(window().has_text("295"));
}

}  // namespace
