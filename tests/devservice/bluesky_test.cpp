/*
 * Drives the service's Bluesky feed and action endpoints over HTTP, each test on its own Running
 * service so that its likes and posts start from the same feed. Reads go through `page`, which
 * records a failure on a status other than 200 and hands back the body. Writes post to the act
 * endpoint, and a later read of the feed shows what they changed. The /dev/bluesky control
 * disconnects the account, adds a feed error or queues ready-made answers, and has to be set
 * before the request it should affect.
 */
#include "harness.h"

namespace devservice_test {
namespace {

// Without a cursor the parameter is left out, while an empty string is still sent as an empty
// `cursor`; the paging test depends on that difference. A bad status doesn't stop the caller,
// whose own checks still run on the body returned.
Json page(Running& service, const std::string& view,
          std::optional<std::string> cursor = std::nullopt) {
    httplib::Params params{{"view", view}};
    if (cursor) params.emplace("cursor", *cursor);
    const Got got = service.get("ai.velmora.bluesky.getFeed", params);
    EXPECT_EQ(got.status, 200) << got.body;
    return got.json;
}

TEST(DevServiceBluesky, FeedsComeInPages) {
    Running service;
    const Json first = page(service, "following");
    ASSERT_EQ(first["posts"].size(), 4u);
    ASSERT_TRUE(first["cursor"].is_string());
    // The six posts come as 4 and then 2. A cursor in the answer means more follows, and the last
    // page has no cursor member at all.
    const Json second = page(service, "following", first["cursor"].get<std::string>());
    EXPECT_EQ(second["posts"].size(), 2u);
    EXPECT_FALSE(second.contains("cursor"));
    EXPECT_NE(first["posts"][0]["uri"], second["posts"][0]["uri"]);

    const Json notices = page(service, "notifications");
    EXPECT_FALSE(notices.contains("posts"));
    EXPECT_EQ(notices["notices"].size(), 6u);
    // An empty cursor has to mean the first page, just like a missing one, so the two bodies are
    // compared whole.
    EXPECT_EQ(page(service, "notifications", "").dump(), notices.dump());
}

TEST(DevServiceBluesky, ActionsChangeTheFeed) {
    Running service;
    // This copy is taken before any action. Its uri, cid and root stay usable below even after
    // newer posts push the original away from index 0.
    const Json post = page(service, "following")["posts"][0];
    const uint64_t likes = post["likes"];
    auto act = [&](const Json& body) {
        const Got got = service.post("ai.velmora.bluesky.act", body);
        EXPECT_EQ(got.status, 200) << got.body;
        return got.json;
    };
    act({{"action", "like"}, {"uri", post["uri"]}, {"cid", post["cid"]}});
    Json now = page(service, "following")["posts"][0];
    EXPECT_EQ(now["likes"], likes + 1);
    ASSERT_TRUE(now["liked"].is_string());
    // Unliking names the like itself, whose uri the feed gave in `liked`, and not the post's uri.
    // No cid is needed for it.
    act({{"action", "unlike"}, {"uri", now["liked"]}, {"cid", ""}});
    now = page(service, "following")["posts"][0];
    EXPECT_EQ(now["likes"], likes);
    EXPECT_FALSE(now.contains("liked"));

    act({{"action", "repost"}, {"uri", post["uri"]}, {"cid", post["cid"]}});
    EXPECT_TRUE(page(service, "following")["posts"][0]["reposted"].is_string());

    const Json posted = act({{"action", "post"}, {"text", "Hello from the desk"}});
    EXPECT_EQ(posted["message"], "Posted.");
    EXPECT_FALSE(posted.contains("error"));
    // A new post goes to the top of the feed, so index 0 is now this one rather than `post`.
    const Json mine = page(service, "following")["posts"][0];
    EXPECT_EQ(mine["text"], "Hello from the desk");
    EXPECT_EQ(mine["author"]["handle"], "dev.velmora.test");

    const Json reply = act({{"action", "post"},
                            {"text", "A reply"},
                            {"parent", {{"uri", post["uri"]}, {"cid", post["cid"]}}},
                            {"root", post["root"]}});
    EXPECT_EQ(reply["message"], "Replied.");
    EXPECT_EQ(page(service, "following")["posts"][0]["root"], post["root"]);

    // One text is only white space and the other is one character over the limit of 300. Both
    // refusals come with status 200 and an `error` member, which is why `act` can still be used;
    // an unknown action gets a 400 instead.
    for (const std::string& text : {std::string(" \n "), std::string(301, 'a')}) {
        const Json refused = act({{"action", "post"}, {"text", text}});
        EXPECT_EQ(refused["error"], true);
        EXPECT_TRUE(refused["message"].is_string());
    }
    EXPECT_EQ(service.post("ai.velmora.bluesky.act", {{"action", "shout"}}).status, 400);
}

TEST(DevServiceBluesky, ADisconnectedAccountAsksToReconnect) {
    Running service;
    ASSERT_EQ(service.post_path("/dev/bluesky", {{"connected", false}}).status, 200);
    const Json feed = page(service, "following");
    EXPECT_TRUE(feed["reconnect"].is_string());
    EXPECT_FALSE(feed.contains("posts"));
    const Got act = service.post("ai.velmora.bluesky.act", {{"action", "post"}, {"text", "hi"}});
    EXPECT_EQ(act.json["reconnect"], feed["reconnect"]);
    // `reconnect` is a path on this same service, so it can be opened as it stands.
    EXPECT_EQ(service.get_path(feed["reconnect"].get<std::string>()).status, 200);

    ASSERT_EQ(service.post_path("/dev/bluesky", {{"connected", true}}).status, 200);
    EXPECT_EQ(page(service, "following")["posts"].size(), 4u);
    EXPECT_EQ(service.post_path("/dev/bluesky", {{"connected", "no"}}).status, 400);
}

TEST(DevServiceBluesky, PostLengthsCountUserPerceivedCharacters) {
    Running service;
    auto posted = [&](const std::string& text) {
        const Got got =
            service.post("ai.velmora.bluesky.act", {{"action", "post"}, {"text", text}});
        EXPECT_EQ(got.status, 200) << got.body;
        return !got.json.contains("error");
    };
    std::string accented;  // "e" and a combining acute accent: one character, two code points
    // 300 pairs make 600 code points, or 900 bytes in UTF-8, yet count as 300 characters. A limit
    // on bytes or code points would refuse this text.
    for (int i = 0; i < 300; ++i) accented += "e\u0301";
    // The white space around the text isn't counted, so this is exactly 300 and passes; the extra
    // "e" on the next line makes 301.
    EXPECT_TRUE(posted("  " + accented + "\n"));
    EXPECT_FALSE(posted(accented + "e"));
}

TEST(DevServiceBluesky, ControlsGiveErrorAnswers) {
    Running service;
    ASSERT_EQ(service.post_path("/dev/bluesky", {{"feedError", "Bluesky is slow today."}}).status,
              200);
    Json feed = page(service, "following");
    // A feed error comes alongside the posts and doesn't replace them. Setting it to null clears
    // it.
    EXPECT_EQ(feed["error"], "Bluesky is slow today.");
    EXPECT_EQ(feed["posts"].size(), 4u);
    ASSERT_EQ(service.post_path("/dev/bluesky", {{"feedError", nullptr}}).status, 200);
    EXPECT_FALSE(page(service, "following").contains("error"));

    const Json canned = Json::array({Json{{"error", true}}, Json{{"message", "Queued."}}});
    ASSERT_EQ(service.post_path("/dev/bluesky", {{"actAnswers", canned}}).status, 200);
    const Json body{{"action", "post"}, {"text", "hi"}};
    // Queued answers are used up in order, one for each action, and the action itself isn't
    // carried out. The third call finds the queue empty and really posts.
    EXPECT_EQ(service.post("ai.velmora.bluesky.act", body).json, canned[0]);
    EXPECT_EQ(service.post("ai.velmora.bluesky.act", body).json, canned[1]);
    EXPECT_EQ(service.post("ai.velmora.bluesky.act", body).json["message"], "Posted.");
    EXPECT_EQ(page(service, "following")["posts"][0]["text"], "hi") << "only the last one posted";
    // The old top post sits right below the new one, so the two canned answers left nothing in the
    // feed.
    EXPECT_EQ(page(service, "following")["posts"][1]["text"], feed["posts"][0]["text"]);

    for (const Json& bad : {Json{{"actAnswers", 3}}, Json{{"feedError", 3}}, Json::array()})
        EXPECT_EQ(service.post_path("/dev/bluesky", bad).status, 400) << bad.dump();
}

}  // namespace
}  // namespace devservice_test
