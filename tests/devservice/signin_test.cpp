/*
 * Walks a device sign-in over HTTP: starting gives a login id, a secret, a code and a link, and
 * polling with the id and secret says "pending" until a visit to the link or a rule decides. The
 * poll that reports the outcome uses the attempt up, so the next one gets 404. A token gained this
 * way goes into service.token, and session.get then shows whether it is accepted. Outcomes are
 * steered by SignInRules before the service starts or by the /dev controls while it runs.
 */
#include "harness.h"

namespace devservice_test {
namespace {

Json start(Running& service) {
    const Got got = service.post_path("/oauth/login/start", Json::object());
    EXPECT_EQ(got.status, 200) << got.body;
    return got.json;
}

// Returns the whole response, since several outcomes are told by the HTTP status and not by a
// status word.
Got poll(Running& service, const Json& attempt) {
    return service.post_path("/oauth/login/poll",
                             {{"login", attempt["login"]}, {"secret", attempt["secret"]}});
}

TEST(DevServiceSignIn, VisitingTheLinkApprovesAndTheTokenWorks) {
    Running service;
    const Json attempt = start(service);
    const std::string link = attempt["url"];
    // The link must begin with the service's own URL and a slash: the code below cuts off
    // url().size() characters and uses the rest as a path.
    ASSERT_EQ(link.rfind(service.url() + "/", 0), 0u) << link;
    EXPECT_NE(link.find(attempt["code"].get<std::string>()), std::string::npos);
    EXPECT_TRUE(attempt["expiresIn"].is_number());

    // Polled twice to show that polling alone approves nothing under the default rules.
    EXPECT_EQ(poll(service, attempt).json["status"], "pending");
    EXPECT_EQ(poll(service, attempt).json["status"], "pending");
    const Got page = service.get_path(link.substr(service.url().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("signed in"), std::string::npos);

    const Got done = poll(service, attempt);
    ASSERT_EQ(done.json["status"], "done") << done.body;
    EXPECT_EQ(done.json["did"], "did:plc:dev7x2kq4m5n6p7r8s9t0v1w");
    EXPECT_EQ(done.json["handle"], "dev.velmora.test");
    EXPECT_TRUE(done.json["expiresAt"].is_string());
    const std::string token = done.json["token"];
    EXPECT_FALSE(token.empty());

    service.token = token;
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);
    // The attempt is used up, and its page no longer signs anyone in.
    EXPECT_EQ(poll(service, attempt).status, 404);
    EXPECT_EQ(service.get_path(link.substr(service.url().size())).status, 404);
}

// Each case polls one attempt and compares the answers in order. With auto2 the first poll is
// pending, the second brings the token and the third finds the attempt used up.
TEST(DevServiceSignIn, RulesReachEveryOutcome) {
    struct Case {
        const char* name;
        devservice::SignInRules rules;
        std::vector<std::string> outcomes;  // one per poll: a status word, or an HTTP status
    };
    devservice::SignInRules auto2, deny1, expire, short_lived;
    auto2.auto_approve_after = 2;
    deny1.auto_approve_after = 1;
    // Together with the 1 above, the first poll already decides, and deny turns that decision into
    // a refusal.
    deny1.deny = true;
    expire.expire = true;
    short_lived.expires_in = 0.05;
    const Case cases[] = {
        {"auto-approve on the second poll", auto2, {"pending", "done", "404"}},
        {"denied", deny1, {"denied", "404"}},
        {"expired", expire, {"410", "404"}},
        {"link times out", short_lived, {"410"}},
    };
    for (const auto& c : cases) {
        devservice::Options options;
        options.sign_in = c.rules;
        Running service(options);
        const Json attempt = start(service);
        // Of these cases only short_lived sets a lifetime under a second; its 0.05 s is 50 ms,
        // which the 100 ms sleep outlasts.
        if (c.rules.expires_in < 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& want : c.outcomes) {
            const Got got = poll(service, attempt);
            // Turns a 200 into its status word and any other status into its number as text, so
            // both kinds fit in one list.
            const std::string outcome = got.status == 200 ? got.json["status"].get<std::string>()
                                                          : std::to_string(got.status);
            EXPECT_EQ(outcome, want) << c.name;
            if (outcome == "denied") {
                EXPECT_TRUE(got.json["message"].is_string()) << c.name;
            }
        }
    }
}

TEST(DevServiceSignIn, APollMustCarryTheAttemptsSecret) {
    Running service;
    const Json attempt = start(service);
    // A wrong secret is 403, an unknown login 404 and a missing secret 400. None of these uses up
    // the attempt, which can still be denied and polled at the end.
    const Got wrong =
        service.post_path("/oauth/login/poll", {{"login", attempt["login"]}, {"secret", "guess"}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(service.post_path("/oauth/login/poll", {{"login", "login-unknown"}, {"secret", "x"}})
                  .status,
              404);
    EXPECT_EQ(service.post_path("/oauth/login/poll", {{"login", attempt["login"]}}).status, 400);
    // A visit with deny turns it down.
    service.get_path(attempt["url"].get<std::string>().substr(service.url().size()) + "&deny=1");
    EXPECT_EQ(poll(service, attempt).json["status"], "denied");
}

TEST(DevServiceSignIn, ControlsChangeTheRulesAndEndTokens) {
    Running service;
    ASSERT_EQ(service.post_path("/dev/sign-in", {{"autoApproveAfter", 1}}).status, 200);
    const Got done = poll(service, start(service));
    ASSERT_EQ(done.json["status"], "done");
    service.token = done.json["token"];
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);

    // An empty body ends the signed-in token but leaves the key working; ending the key takes key
    // set to true.
    ASSERT_EQ(service.post_path("/dev/expire", Json::object()).status, 200);
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 401);
    service.token = Running::kKey;
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);

    ASSERT_EQ(service.post_path("/dev/expire", {{"key", true}}).status, 200);
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 401);
    // The reset is accepted even though the key was just ended, and it makes the key work again.
    ASSERT_EQ(service.post_path("/dev/reset", Json::object()).status, 200);
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);

    EXPECT_EQ(service.post_path("/dev/sign-in", {{"autoApproveAfter", "soon"}}).status, 400);
}

}  // namespace
}  // namespace devservice_test
