/*
 * Reads Bluesky feed pages from JSON text and checks which keys are required, which take defaults,
 * and that one bad value rejects the whole page. Small helpers build the JSON: post makes a
 * minimal post, posts wraps it in a page and read decodes the result. The last test joins pages
 * with extend, where lists grow but the cursor, error and reconnect values are replaced.
 */
#include "bluesky/feed.h"

#include <gtest/gtest.h>

#include <string>

#include "api/json.h"

namespace {

api::Decoded<bluesky::Feed> read(const std::string& text) {
    return api::read<bluesky::Feed>(api::Json::parse(text));
}

// A post with only its required keys, with `extra` added inside the object.
std::string post(const std::string& extra = "") {
    return R"({"uri":"at://p/1","cid":"c1","root":{"uri":"at://r","cid":"rc"},)"
           R"("author":{"handle":"ann.example","name":"Ann"})" +
           extra + "}";
}

std::string posts(const std::string& one) { return R"({"posts":[)" + one + "]}"; }

// No key of the page itself is required; what is left out equals a default-built Feed.
TEST(FeedRecord, AnEmptyObjectIsAnEmptyPage) {
    const auto feed = read("{}");
    ASSERT_TRUE(feed) << feed.error().text;
    EXPECT_EQ(*feed, bluesky::Feed{});
}

TEST(FeedRecord, DefaultsAndOptionalValues) {
    // Null is allowed for these optional values and reads as absent. It is not allowed for plain
    // text or lists, as the fault cases show.
    const auto feed = read(posts(post(R"(,"liked":null,"external":null,"quote":null)")));
    ASSERT_TRUE(feed) << feed.error().text;
    const bluesky::Post& p = feed->posts.at(0);
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.time, "");
    EXPECT_EQ(p.likes, 0u);
    EXPECT_FALSE(p.liked);
    EXPECT_FALSE(p.external);
    EXPECT_FALSE(p.quote);
    EXPECT_TRUE(p.images.empty());
    EXPECT_EQ(p.root, (bluesky::Ref{"at://r", "rc"}));
    EXPECT_EQ(p.author.avatar, std::nullopt);
}

TEST(FeedRecord, EveryKeyIsReadByItsName) {
    // JSON names and field names can differ, as with replyTo and reply_to. The unknown key at the
    // end must be skipped without an error.
    const auto feed = read(posts(post(
        R"(,"text":"hi","time":"2h","url":"https://x/p","replies":1,"reposts":2,"likes":3,)"
        R"("liked":"at://l","reposted":"at://rp","context":"Reposted by Bo","replyTo":"to Cy",)"
        R"("images":[{"thumb":"https://i/1"}],"external":{"url":"https://e","title":"E",)"
        R"("thumb":"https://i/e"},"quote":{"name":"Q","handle":"q.example","url":"https://q"},)"
        R"("unknown":[1,2])")));
    ASSERT_TRUE(feed) << feed.error().text;
    const bluesky::Post& p = feed->posts.at(0);
    EXPECT_EQ(p.text, "hi");
    EXPECT_EQ(p.likes, 3u);
    EXPECT_EQ(p.reposts, 2u);
    EXPECT_EQ(p.replies, 1u);
    EXPECT_EQ(p.reply_to, "to Cy");
    EXPECT_EQ(p.context, "Reposted by Bo");
    EXPECT_EQ(p.images.at(0).thumb, "https://i/1");
    ASSERT_TRUE(p.external);
    // The external link was given without a host, and that leaves an empty string, not a failure.
    EXPECT_EQ(p.external->host, "");
    EXPECT_EQ(p.external->thumb, "https://i/e");
    ASSERT_TRUE(p.quote);
    EXPECT_EQ(p.quote->text, "");
    EXPECT_EQ(p.quote->url, "https://q");
}

TEST(FeedRecord, AFaultAnywhereFailsTheWholePage) {
    struct Case {
        const char* what;
        std::string json;
    };
    // Has everything a post needs except root, so the failure can come from nothing else.
    const std::string no_root = R"({"uri":"u","cid":"c","author":{"handle":"h","name":"n"}})";
    // Values are not converted: "three" is no number, "yes" is no boolean, and a count must be
    // whole and not negative. Faults deep inside, such as an image without a thumb, fail the page
    // just as one at the top does. A record written as an array may not hold more values than the
    // record has fields.
    const Case cases[] = {
        {"no root", posts(no_root)},
        {"null author",
         posts(R"({"uri":"u","cid":"c","root":{"uri":"r","cid":"rc"},"author":null})")},
        {"negative likes", posts(post(R"(,"likes":-1)"))},
        {"fractional likes", posts(post(R"(,"likes":1.5)"))},
        {"likes as text", posts(post(R"(,"likes":"three")"))},
        {"null text", posts(post(R"(,"text":null)"))},
        {"null images", posts(post(R"(,"images":null)"))},
        {"image without thumb", posts(post(R"(,"images":[{}])"))},
        {"posts not a list", R"({"posts":{}})"},
        {"notice without reason", R"({"notices":[{"author":{"handle":"h","name":"n"}}]})"},
        {"read as text",
         R"({"notices":[{"reason":"like","author":{"handle":"h","name":"n"},"read":"yes"}]})"},
        {"cursor as number", R"({"cursor":7})"},
        {"a ref with three values", posts(R"(["u","c",["r","rc","x"],["h","n"]])")},
    };
    for (const Case& c : cases) {
        const auto feed = read(c.json);
        EXPECT_FALSE(feed) << c.what;
        // The error exists only on a failed read, so it is looked at only then.
        if (!feed) {
            EXPECT_FALSE(feed.error().text.empty()) << c.what;
        }
    }
}

TEST(FeedRecord, TheReaderNamesWhatIsMissing) {
    const auto feed = read(posts(R"({"uri":"u","cid":"c","author":{"handle":"h","name":"n"}})"));
    ASSERT_FALSE(feed);
    EXPECT_NE(feed.error().text.find("root"), std::string::npos) << feed.error().text;
}

TEST(FeedRecord, RecordsAsArraysInTableOrder) {
    // Uri, cid, root, author; the rest left out takes its default or stays empty.
    const auto feed = read(R"({"posts":[["u","c",["r","rc"],["h","n"]]],)"
                           R"("notices":[["quote",["h","n","https://a"]]]})");
    ASSERT_TRUE(feed) << feed.error().text;
    EXPECT_EQ(feed->posts.at(0).root.cid, "rc");
    EXPECT_EQ(feed->posts.at(0).likes, 0u);
    EXPECT_EQ(feed->notices.at(0).author.avatar, "https://a");
    EXPECT_FALSE(feed->notices.at(0).read);
    // Three values fill uri, cid and root, which leaves the fourth, the author, without one.
    EXPECT_FALSE(read(R"({"posts":[["u","c",["r","rc"]]]})")) << "the author is required";
}

TEST(FeedRecord, NoticesOfAnyReasonAreKept) {
    // The reason is kept as plain text, so a word the program doesn't know still gives a notice.
    const auto feed =
        read(R"({"notices":[{"reason":"starter-pack-joined","author":{"handle":"h","name":""},)"
             R"("read":true,"post":{"uri":"u","cid":"c","root":{"uri":"r","cid":"rc"}}}]})");
    ASSERT_TRUE(feed) << feed.error().text;
    const bluesky::Notice& n = feed->notices.at(0);
    EXPECT_EQ(n.reason, "starter-pack-joined");
    EXPECT_TRUE(n.read);
    // The post inside a notice is read here without an author, although an entry in posts is
    // refused without one.
    ASSERT_TRUE(n.post);
    EXPECT_EQ(n.post->text, "");
}

TEST(FeedExtend, AppendsInOrderAndTakesThePagesCursorErrorAndReconnect) {
    auto feed = *read(R"({"posts":[)" + post() + "," + post(R"(,"text":"two")") +
                      R"(],"notices":[{"reason":"like","author":{"handle":"h","name":"n"}}],)"
                      R"("cursor":"c1","error":"slow","reconnect":"/settings/bluesky"})");
    // This page has no notices, error or reconnect: the old notice must stay, while the old error
    // and reconnect must be cleared.
    auto page = *read(R"({"posts":[)" + post() + R"(],"cursor":"c2"})");
    feed.extend(page);
    ASSERT_EQ(feed.posts.size(), 3u);
    EXPECT_EQ(feed.posts[1].text, "two");
    // Posts are appended without looking for duplicates, so the third equals the first.
    EXPECT_EQ(feed.posts[2], feed.posts[0]) << "a post on two pages is listed twice";
    EXPECT_EQ(feed.notices.size(), 1u);
    EXPECT_EQ(feed.cursor, "c2");
    EXPECT_EQ(feed.error, std::nullopt);
    EXPECT_EQ(feed.reconnect, std::nullopt);

    // An empty page adds no posts but still replaces the cursor with nothing, which ends the
    // paging.
    feed.extend(bluesky::Feed{});
    EXPECT_EQ(feed.cursor, std::nullopt) << "no further page is offered";
    EXPECT_EQ(feed.posts.size(), 3u);
}

}  // namespace
