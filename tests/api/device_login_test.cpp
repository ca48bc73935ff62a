/*
 * Runs the sign-in and desktop-update calls against a loopback HTTP server and checks both what
 * they send and how they read the answer. Each table-driven test sets the server's answer, makes
 * one call, then compares the result with the case and looks at the last request the server saw.
 * The server is reused across the cases of a test, so the answer has to be set before each call
 * and the request read before the next one. A login poll is told apart by kind_of, which turns its
 * outcome into a word that the tables can hold.
 */
#include "api/device_login.h"
#include "releases/target.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

namespace {

using testing_support::LoopbackServer;

// Names the outcome by its position in the variant, so the cases depend on the order of the
// alternatives: 0 pending, 1 expired, 2 denied, and the last one done. Reordering them would make
// the tests report the wrong word without a compile error.
const char* kind_of(const api::LoginPoll& poll) {
    switch (poll.outcome.index()) {
        case 0:
            return "pending";
        case 1:
            return "expired";
        case 2:
            return "denied";
        default:
            return "done";
    }
}

TEST(LoginStart, ReadsTheAttemptAndChecksTheLink) {
    LoopbackServer server;
    const std::string base = server.url();
    struct Case {
        std::string answer;
        std::string failure;  // empty: succeeds
        std::optional<double> expires_in;
    };
    // Builds an answer with the four required fields. The extra text goes in just before the
    // closing brace, so it has to bring its own leading comma, as in `,"expiresIn":300`.
    const auto with = [](const std::string& url, const std::string& extra = "") {
        return R"({"url":")" + url + R"(","login":"l1","secret":"s1","code":"ABCD")" + extra + "}";
    };
    // The link has to continue the base address with a path. The bare base is refused, and so is
    // base + ".evil.test/d", which has the base as a text prefix but names another host. A null
    // expiresIn reads as none, while a quoted "300" is an error and isn't converted. The array
    // form gives the fields by position and may leave out expiresIn.
    const Case cases[] = {
        {with(base + "/device?c=1"), "", std::nullopt},
        {with(base + "/d", R"(,"expiresIn":300)"), "", 300.0},
        {with(base + "/d", R"(,"expiresIn":1.5)"), "", 1.5},
        {with(base + "/d", R"(,"expiresIn":null)"), "", std::nullopt},
        {with(base + "/d", R"(,"expiresIn":"300")"), "invalid type: string \"300\", expected f64",
         std::nullopt},
        {with(base), "the sign-in link isn't on " + base, std::nullopt},
        {with(base + ".evil.test/d"), "the sign-in link isn't on " + base, std::nullopt},
        {with("https://elsewhere.test/d"), "the sign-in link isn't on " + base, std::nullopt},
        {R"({"url":")" + base + R"(/d","login":"l1","secret":"s1"})", "missing field `code`",
         std::nullopt},
        {with(base + "/d", R"(,"code":"EFGH")"), "duplicate field `code`", std::nullopt},
        {R"([")" + base + R"(/d","l1","s1","ABCD"])", "", std::nullopt},
    };
    for (const auto& c : cases) {
        server.answer("POST", "/oauth/login/start", 200, c.answer);
        const auto start = api::login_start(base);
        if (c.failure.empty()) {
            // ASSERT leaves the test on failure, which keeps the lines below from reading a value
            // that isn't there.
            ASSERT_TRUE(start) << c.answer << ": " << start.error();
            EXPECT_EQ(start->login, "l1");
            EXPECT_EQ(start->secret, "s1");
            EXPECT_EQ(start->code, "ABCD");
            EXPECT_EQ(start->expires_in, c.expires_in) << c.answer;
        } else {
            ASSERT_FALSE(start) << c.answer;
            EXPECT_EQ(start.error().full_text(), c.failure);
        }
        // This runs for failed cases too: a refused link is found only after the answer has come
        // back, so the request has been sent either way.
        const auto seen = server.last();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, "{}");
        EXPECT_FALSE(seen.has_header("Authorization"));
    }
    // An empty body under status 200 is a reading failure. Only the start of the text is compared,
    // which leaves the parser's own wording free.
    server.answer("POST", "/oauth/login/start", 200, "");
    EXPECT_TRUE(api::login_start(base).error().text().starts_with("Failed to read JSON: "));
    // The status decides here: the body is valid JSON, yet the error is a Refused and not a
    // complaint about missing fields.
    server.answer("POST", "/oauth/login/start", 503, "{}");
    EXPECT_TRUE(api::login_start(base).error().is<api::Refused>());
}

TEST(LoginPoll, GivesAnOutcomeForEveryAnswer) {
    LoopbackServer server;
    const std::string base = server.url();
    // The space and the slash show that login and secret go into the JSON body as they are, with
    // no URL escaping.
    const api::LoginStart start{base + "/d", "l 1", "s/1", "ABCD", 300.0};
    struct Case {
        int status;
        std::string body;
        const char* outcome;  // or "failure"
        std::string detail;   // the denial message, the failure text or the token
    };
    // An answer that settles nothing keeps the login pending: an unknown or wrongly typed status,
    // "Done" with a capital, an array, or a 429, 500 or 503. 404 and 410 mean expired whatever the
    // body. A done answer needs a non-empty string token, otherwise the poll fails. An empty body
    // under 200 fails as well, unlike an empty object.
    const Case cases[] = {
        {200, R"({"status":"pending"})", "pending", ""},
        {200, R"({"status":"Done","token":"t"})", "pending", ""},
        {200, R"({"status":7})", "pending", ""},
        {200, "{}", "pending", ""},
        {200, "[]", "pending", ""},
        {200, R"({"status":"denied","message":"Not you"})", "denied", "Not you"},
        {200, R"({"status":"denied","message":3})", "denied", "the sign-in was denied"},
        {200, R"({"status":"denied"})", "denied", "the sign-in was denied"},
        {200,
         R"({"status":"done","token":"tok-1","did":"did:plc:x","handle":"x.test",)"
         R"("expiresAt":"2027-01-01"})",
         "done", "tok-1"},
        {200, R"({"status":"done","token":"tok-2","did":5})", "done", "tok-2"},
        {200, R"({"status":"done","token":""})", "failure", "Sign in again."},
        {200, R"({"status":"done","token":9})", "failure", "Sign in again."},
        {200, R"({"status":"done"})", "failure", "Sign in again."},
        {200, "", "failure", ""},
        {404, "{}", "expired", ""},
        {410, "", "expired", ""},
        {429, "", "pending", ""},
        {500, "", "pending", ""},
        {503, "", "pending", ""},
        {400, R"({"error":"BadSecret","message":"no"})", "failure", "400 BadSecret: no"},
        {401, R"({"error":"Expired","message":"no"})", "failure",
         "your sign-in has run out or was ended: 401 Expired: no"},
    };
    for (const auto& c : cases) {
        server.answer("POST", "/oauth/login/poll", c.status, c.body);
        const auto poll = api::login_poll(base, start);
        const std::string at = std::to_string(c.status) + " " + c.body;
        const auto seen = server.last();
        EXPECT_EQ(seen.body, R"({"login":"l 1","secret":"s/1"})");
        EXPECT_FALSE(seen.has_header("Authorization"));
        // The outcome is a C string, so it is wrapped in std::string to compare the characters and
        // not the pointers.
        if (std::string(c.outcome) == "failure") {
            ASSERT_FALSE(poll) << at;
            // An empty detail means that only the failure itself is checked, as for the empty body
            // under 200.
            if (!c.detail.empty()) {
                EXPECT_EQ(poll.error().full_text(), c.detail) << at;
            }
            // A 401 can also be found as an Unauthorized inside the error. Its client is empty
            // here, in keeping with a request that carries no Authorization header.
            if (c.status == 401) {
                EXPECT_EQ(poll.error().find<api::Unauthorized>()->client, std::nullopt);
            }
            continue;
        }
        ASSERT_TRUE(poll) << at << ": " << poll.error();
        EXPECT_STREQ(kind_of(*poll), c.outcome) << at;
        // get_if gives null for the other alternatives, so this check runs for denials alone. A
        // missing message and the number 3 both fall back to "the sign-in was denied".
        if (const auto* denied = std::get_if<api::LoginPoll::Denied>(&poll->outcome)) {
            EXPECT_EQ(denied->message, c.detail);
        }
        if (const auto* done = std::get_if<api::LoginPoll::Done>(&poll->outcome)) {
            // The login's address is the base passed to the poll; the answers hold no such field.
            EXPECT_EQ(done->login.url, base);
            EXPECT_EQ(done->login.token, c.detail);
            // tok-1 comes with all the optional fields. tok-2 has the number 5 as its did, which
            // reads as an empty string and doesn't spoil the login.
            if (c.detail == "tok-1") {
                EXPECT_EQ(done->login,
                          (api::Login{base, "did:plc:x", "tok-1", "x.test", "2027-01-01"}));
            } else {
                EXPECT_EQ(done->login, (api::Login{base, "", "tok-2", "", ""}));
            }
        }
    }
    // Failing to connect counts as pending, not as an error, so a short network outage doesn't end
    // a sign-in that is under way.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::closed_port());
    const auto unreachable = api::login_poll(closed, start);
    ASSERT_TRUE(unreachable);
    EXPECT_STREQ(kind_of(*unreachable), "pending");
}

TEST(LoginPoll, OpensAFreshConnectionEveryTime) {
    LoopbackServer server;
    server.answer("POST", "/oauth/login/poll", 200, R"({"status":"pending"})");
    const api::LoginStart start{server.url() + "/d", "l", "s", "C", std::nullopt};
    // Three polls have to give three connections; a connection kept alive between polls would make
    // the count smaller.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(api::login_poll(server.url(), start));
    EXPECT_EQ(server.connections(), 3u);
}

TEST(DesktopUpdate, AMissingOrMalformedOfferIsNoOffer) {
    LoopbackServer server;
    struct Case {
        int status;
        std::string body;
        bool fails;
        std::optional<std::string> version;
    };
    // An offer may be an object or an array of four. One that lacks a field or has the wrong type
    // reads as no offer, so the call still succeeds. The call fails only where the body can't be
    // read as JSON or the status is an error.
    const Case cases[] = {
        {200, R"({"update":{"version":"0.0.17","url":"/dl","label":"New","detail":"Fixes"}})",
         false, "0.0.17"},
        {200, R"({"update":["0.0.18","/dl","New","Fixes"]})", false, "0.0.18"},
        {200, "{}", false, std::nullopt},
        {200, R"({"update":null})", false, std::nullopt},
        {200, R"({"update":{"version":"0.0.17","url":"/dl","label":"New"}})", false, std::nullopt},
        {200, R"({"update":"soon"})", false, std::nullopt},
        {200, "", true, std::nullopt},
        {500, "{}", true, std::nullopt},
    };
    for (const auto& c : cases) {
        server.answer("GET", "/desktop/release.json", c.status, c.body);
        const auto update = api::desktop_update(server.url());
        EXPECT_EQ(!update, c.fails) << c.body;
        // There are two layers: the outer result says whether the call worked, the optional inside
        // it whether there is an offer. The outer one has to be checked first.
        if (update) {
            EXPECT_EQ(update->has_value(), c.version.has_value()) << c.body;
            if (*update) {
                EXPECT_EQ((*update)->version, c.version);
            }
        }
        const auto seen = server.last();
        EXPECT_EQ(seen.method, "GET");
        // The platform this program runs on, as the release records name it.
        EXPECT_EQ(seen.query, "platform=" + std::string(releases::target().os) + "&version=0.0.16");
        EXPECT_FALSE(seen.has_header("Authorization"));
        // The program's version appears both here and in the query, so a version change has to
        // update both expectations.
        EXPECT_EQ(seen.header("User-Agent"), "velmora-desktop/0.0.16");
    }
}

}  // namespace
