// The second account: its own world behind the same address, reached by a device sign-in that
// was approved for it.
#include "harness.h"

namespace devservice_test {
namespace {

// A device sign-in approved by visiting its link with `query` added; answers the poll's body.
Json signed_in(Running& service, const std::string& query) {
    const Json attempt = service.post_path("/oauth/login/start", Json::object()).json;
    const std::string link = attempt["url"];
    EXPECT_EQ(service.get_path(link.substr(service.url().size()) + query).status, 200);
    return service
        .post_path("/oauth/login/poll",
                   {{"login", attempt["login"]}, {"secret", attempt["secret"]}})
        .json;
}

TEST(DevServiceAccounts, EachTokenReachesTheWorldOfItsAccount) {
    struct Case {
        const char* name;
        std::string query;  // added to the approval link
        Json rules;         // POST /dev/sign-in first
        const char* did;
        const char* agent;
    };
    const Case cases[] = {
        {"first by default", "", Json::object(), "did:plc:dev7x2kq4m5n6p7r8s9t0v1w", "atlas"},
        {"second by the link", "&account=2", Json::object(), "did:plc:second0account000000000",
         "sage"},
        {"second by the rules", "", {{"account", 2}}, "did:plc:second0account000000000", "sage"},
        {"the link over the rules",
         "&account=1",
         {{"account", 2}},
         "did:plc:dev7x2kq4m5n6p7r8s9t0v1w",
         "atlas"},
    };
    for (const Case& c : cases) {
        Running service;
        ASSERT_EQ(service.post_path("/dev/sign-in", c.rules).status, 200) << c.name;
        const Json done = signed_in(service, c.query);
        ASSERT_EQ(done["status"], "done") << c.name;
        EXPECT_EQ(done["did"], c.did) << c.name;
        service.token = done["token"];
        const Got session = service.get("ai.velmora.session.get");
        EXPECT_EQ(session.json["did"], c.did) << c.name;
        EXPECT_EQ(session.json["agents"][0], c.agent) << c.name;
        EXPECT_EQ(service.get("ai.velmora.thread.list", {{"agent", c.agent}}).status, 200)
            << c.name;
    }
}

TEST(DevServiceAccounts, TheAccountsKeepTheirThreadsApart) {
    Running service;
    const Json second = signed_in(service, "&account=2");
    service.token = second["token"];
    const Got sent = service.post(
        "ai.velmora.agent.run",
        {{"agent", "sage"}, {"prompt", "Plant beans"}, {"clientMessageId", message_id()}});
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(service.get("ai.velmora.thread.list", {{"agent", "sage"}}).json["threads"].size(),
              2u);
    // The key signs in the first account, which has no such agent.
    service.token = Running::kKey;
    EXPECT_EQ(service.get("ai.velmora.thread.list", {{"agent", "sage"}}).status, 404);
    // Ending the handed-out tokens ends the second account's too.
    service.post_path("/dev/expire", Json::object());
    service.token = second["token"];
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 401);
}

}  // namespace
}  // namespace devservice_test
