/*
 * Checks how HTTP answers become JSON or a layered failure, using a real server on the loopback
 * address. The server tests register answers by method and path, make a client from the server's
 * URL, call `get` or `post`, and then inspect the result and often the request that the server
 * recorded. A failure can hold several kinds at once: the outermost layer gives the short text,
 * and `find` reaches the inner ones.
 */
#include "api/client.h"
#include "api/describe.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::LoopbackServer;

// Distinct enough that a search for it in a failure's text can't match by chance.
constexpr const char* kToken = "tok-3f9a-very-secret";

// Two calls with one URL give the same login data, which lets the id test show that ids belong to
// clients and not to logins.
api::Login login_for(const std::string& url) { return {url, "did:plc:me", kToken, "me.test", ""}; }

TEST(RetryAfter, ReadsTheHeaderLikeTheService) {
    struct Case {
        const char* header;
        std::optional<std::uint64_t> seconds;
    };
    // Surrounding white space and one leading plus are accepted. The 64-bit maximum is still read,
    // and one more gives none instead of wrapping around. The date form of the header also gives
    // none.
    const Case cases[] = {
        {"7", 7},
        {" +7 ", 7},
        {"\t7\n", 7},
        {"0", 0},
        {"-1", std::nullopt},
        {"7.5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++7", std::nullopt},
        {"7 s", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(api::retry_after(c.header), c.seconds) << c.header;
}

TEST(Failure, TextIsTheOuterLayerAndFullTextJoinsThemAll) {
    const api::Refused refused{503, "Busy", "try later", 4};
    // `Refused` stays inside as the cause and `Offline` becomes the outer layer. So `text` gives
    // only the offline words, while `is` and `find` still see the refusal.
    const api::Failure failure = api::Failure(refused).wrapped(api::Offline{});
    EXPECT_EQ(failure.text(), "Velmora isn't reachable");
    EXPECT_EQ(failure.full_text(), "Velmora isn't reachable: 503 Busy: try later");
    EXPECT_TRUE(failure.is<api::Offline>());
    ASSERT_TRUE(failure.is<api::Refused>());
    EXPECT_EQ(*failure.find<api::Refused>(), refused);
    EXPECT_FALSE(failure.is<api::Unauthorized>());
    EXPECT_FALSE(failure.is<api::RunNotFound>());

    // A failure made from plain words has no cause to join, so its full text is just those words.
    const api::Failure plain("The account didn’t match. Sign in again.");
    EXPECT_EQ(plain.full_text(), "The account didn’t match. Sign in again.");
    EXPECT_FALSE(plain.is<api::Offline>() || plain.is<api::Refused>());
    EXPECT_EQ(api::Failure(api::RunNotFound{}).text(), "This run is no longer available.");

    std::ostringstream debug;
    debug << refused;
    EXPECT_EQ(debug.str(),
              "Refused { status: 503, error: \"Busy\", message: \"try later\", retry_after: "
              "Some(4) }");
}

// Separate flags, because kinds overlap: a 401 is both unauthorized and refused.
struct Kinds {
    bool offline, unauthorized, refused, run_not_found;
};

Kinds kinds_of(const api::Failure& f) {
    return {f.is<api::Offline>(), f.is<api::Unauthorized>(), f.is<api::Refused>(),
            f.is<api::RunNotFound>()};
}

TEST(ClientFailures, EveryAnswerShapeHasItsKindsAndTexts) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    struct Case {
        bool post;
        int status;
        std::string body;
        std::string retry_after;
        Kinds kinds;
        std::optional<std::uint64_t> after;
        std::string full_text;
    };
    const std::string e = R"({"error":"Nope","message":"not today"})";
    // The four flags follow the order of `Kinds`. A 502, 503 or 504 is offline as well as refused
    // for GET, but only refused for POST. A 404 whose error is exactly `RunNotFound` gets that
    // kind in place of the refusal; in lower case it doesn't. A body that is no JSON object, or
    // whose fields are no strings, leaves the words empty, which gives "500 : ".
    const Case cases[] = {
        {false, 400, e, "", {0, 0, 1, 0}, {}, "400 Nope: not today"},
        {true, 400, e, "", {0, 0, 1, 0}, {}, "400 Nope: not today"},
        {false,
         401,
         e,
         "",
         {0, 1, 1, 0},
         {},
         "your sign-in has run out or was ended: 401 Nope: not today"},
        {true,
         401,
         e,
         "",
         {0, 1, 1, 0},
         {},
         "your sign-in has run out or was ended: 401 Nope: not today"},
        {false,
         404,
         R"({"error":"RunNotFound","message":"gone"})",
         "",
         {0, 0, 0, 1},
         {},
         "This run is no longer available."},
        {true,
         404,
         R"({"error":"RunNotFound"})",
         "",
         {0, 0, 0, 1},
         {},
         "This run is no longer available."},
        {false,
         404,
         R"({"error":"runnotfound","message":"gone"})",
         "",
         {0, 0, 1, 0},
         {},
         "404 runnotfound: gone"},
        {false, 404, R"({"error":"NotFound"})", "", {0, 0, 1, 0}, {}, "404 NotFound: "},
        {true,
         409,
         R"({"error":"ClientMessageConflict","message":"is being sent"})",
         "3",
         {0, 0, 1, 0},
         3,
         "409 ClientMessageConflict: is being sent"},
        {true,
         429,
         R"({"error":"PdsRateLimited","message":"slow"})",
         " +10 ",
         {0, 0, 1, 0},
         10,
         "429 PdsRateLimited: slow"},
        {true,
         429,
         R"({"error":"PdsRateLimited","message":"slow"})",
         "",
         {0, 0, 1, 0},
         {},
         "429 PdsRateLimited: slow"},
        {false, 500, "<html>oops</html>", "", {0, 0, 1, 0}, {}, "500 : "},
        {false, 500, R"({"error":7,"message":12})", "", {0, 0, 1, 0}, {}, "500 : "},
        {false, 500, R"(["error","message"])", "", {0, 0, 1, 0}, {}, "500 : "},
        {false, 502, e, "", {1, 0, 1, 0}, {}, "Velmora isn't reachable: 502 Nope: not today"},
        {false, 503, e, "100", {1, 0, 1, 0}, 100, "Velmora isn't reachable: 503 Nope: not today"},
        {false, 504, "", "", {1, 0, 1, 0}, {}, "Velmora isn't reachable: 504 : "},
        {true, 502, e, "", {0, 0, 1, 0}, {}, "502 Nope: not today"},
        {true, 503, e, "", {0, 0, 1, 0}, {}, "503 Nope: not today"},
        {true, 504, e, "", {0, 0, 1, 0}, {}, "504 Nope: not today"},
        {false, 200, "", "", {0, 0, 0, 0}, {}, ""},
        {true, 200, "not json", "", {0, 0, 0, 0}, {}, ""},
    };
    for (const auto& c : cases) {
        const std::string at =
            (c.post ? "POST " : "GET ") + std::to_string(c.status) + " " + c.body;
        // The cases share one path, so each must set its own answer before it makes its request.
        server.answer(c.post ? "POST" : "GET", "/xrpc/ai.velmora.test", c.status, c.body,
                      c.retry_after);
        const auto result = c.post ? client.post("ai.velmora.test", api::Json::object())
                                   : client.get("ai.velmora.test");
        ASSERT_FALSE(result) << at;
        const api::Failure& failure = result.error();
        const Kinds kinds = kinds_of(failure);
        EXPECT_EQ(kinds.offline, c.kinds.offline) << at;
        EXPECT_EQ(kinds.unauthorized, c.kinds.unauthorized) << at;
        EXPECT_EQ(kinds.refused, c.kinds.refused) << at;
        EXPECT_EQ(kinds.run_not_found, c.kinds.run_not_found) << at;
        // A success status with a body that isn't JSON is a failure with one layer and none of the
        // kinds. The end of the text depends on the parser, so only its start is compared.
        if (c.status == 200) {
            EXPECT_TRUE(failure.full_text().starts_with("Failed to read JSON: ")) << failure;
            EXPECT_EQ(failure.layers().size(), 1u);
        } else {
            EXPECT_EQ(failure.full_text(), c.full_text) << at;
        }
        // `find` gives null when there is no such layer, so status and waiting time are compared
        // only for refusals.
        if (const auto* refused = failure.find<api::Refused>()) {
            EXPECT_EQ(refused->status, c.status) << at;
            EXPECT_EQ(refused->retry_after, c.after) << at;
        }
        // A single layer shows that the refusal isn't kept beneath this kind.
        if (c.status == 404 && c.kinds.run_not_found) {
            EXPECT_EQ(failure.layers().size(), 1u);
        }
        // The token must reach the server in the header, but must not appear in text that may be
        // shown or logged.
        EXPECT_EQ(failure.full_text().find(kToken), std::string::npos) << at;
        EXPECT_EQ(server.last().header("Authorization"), std::string("Bearer ") + kToken);
    }
}

TEST(ClientFailures, UnauthorizedCarriesTheIdOfTheClientThatMetIt) {
    LoopbackServer server;
    server.answer("GET", "/xrpc/ai.velmora.session.get", 401, R"({"error":"Expired"})");
    server.answer("POST", "/xrpc/ai.velmora.agent.stopRun", 401, R"({"error":"Expired"})");
    const api::Client client(login_for(server.url()));
    // A copy keeps the id, while a second client made from the same login data gets its own. The
    // id in `Unauthorized` thus tells which client met it, which the login could not.
    const api::Client copy = client;
    const api::Client other(login_for(server.url()));
    EXPECT_EQ(copy.id(), client.id());
    EXPECT_NE(other.id(), client.id());

    for (const auto& result : {copy.get("ai.velmora.session.get"),
                               copy.post("ai.velmora.agent.stopRun", api::Json::object())}) {
        ASSERT_FALSE(result);
        const auto* unauthorized = result.error().find<api::Unauthorized>();
        ASSERT_NE(unauthorized, nullptr);
        EXPECT_EQ(unauthorized->client, client.id());
        EXPECT_NE(unauthorized->client, other.id());
        EXPECT_EQ(result.error().text(), "your sign-in has run out or was ended");
    }
    platform::http::Response answer;
    answer.status = 401;
    // `describe` gets only the response here and knows no client, so the id is none. The 401
    // provides the `Unauthorized` layer that the arrow needs.
    EXPECT_EQ(api::describe(answer).find<api::Unauthorized>()->client, std::nullopt);
}

TEST(ClientFailures, NoAnswerIsOfflineOverTheHttpWords) {
    // With a closed port the connection itself fails, so there is no status to report and no
    // refusal.
    const api::Client client(
        login_for("http://127.0.0.1:" + std::to_string(testing_support::closed_port())));
    for (const auto& result :
         {client.get("ai.velmora.session.get"), client.post("ai.velmora.agent.run", {{"a", 1}})}) {
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<api::Offline>());
        EXPECT_FALSE(result.error().is<api::Refused>());
        EXPECT_EQ(result.error().text(), "Velmora isn't reachable");
        const std::string prefix = "Velmora isn't reachable: couldn't reach Velmora: ";
        EXPECT_TRUE(result.error().full_text().starts_with(prefix)) << result.error();
        // The last part is the reason for the failed connection, whose words can vary, so the test
        // asks only that it isn't empty.
        EXPECT_GT(result.error().full_text().size(), prefix.size());
        EXPECT_EQ(result.error().full_text().find(kToken), std::string::npos);
    }
}

TEST(ClientFailures, TimeOutBeforeTheAnswerIsOfflineAndDuringTheBodyIsNot) {
    LoopbackServer server;
    // Holds back the whole answer for 500 ms, past the client's limit of 150 ms.
    server.on("GET", "/xrpc/ai.velmora.slow", [](const httplib::Request&, httplib::Response& r) {
        std::this_thread::sleep_for(500ms);
        r.set_content("{}", "application/json");
    });
    server.on("GET", "/xrpc/ai.velmora.stall", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("application/json",
                                       [](size_t offset, httplib::DataSink& sink) {
                                           // The first byte goes out at once; on the next call the
                                           // offset is 1 and the provider stalls. The time-out
                                           // therefore strikes while the body is being read.
                                           if (offset == 0) return sink.write("{", 1);
                                           std::this_thread::sleep_for(500ms);
                                           sink.done();
                                           return true;
                                       });
    });
    // Keeps the usual settings and shortens only the time-out. It must stay well below the 500 ms
    // delays, or the slow call would get its answer.
    auto quick = api::connection_settings();
    quick.timeout = 150ms;
    const api::Client client(login_for(server.url()), quick);

    const auto slow = client.get("ai.velmora.slow");
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().is<api::Offline>()) << slow.error();

    const auto stall = client.get("ai.velmora.stall");
    ASSERT_FALSE(stall);
    // The server did answer, so it isn't offline, and its status was no error, so it isn't refused
    // either.
    EXPECT_FALSE(stall.error().is<api::Offline>()) << stall.error();
    EXPECT_FALSE(stall.error().is<api::Refused>());
}

TEST(Client, SendsTheMethodBehindTheBaseUrlWithTheToken) {
    LoopbackServer server;
    server.answer("GET", "/xrpc/ai.velmora.thread.getItems", 200, R"({"items":[],"b":1,"a":2})");
    server.answer("POST", "/xrpc/ai.velmora.bluesky.act", 200, "[]");
    const api::Client client(login_for(server.url()));

    const auto got =
        client.get("ai.velmora.thread.getItems", {{"agent", "a1"}, {"thread", "3k x"}});
    ASSERT_TRUE(got) << got.error();
    // `b` comes before `a`, as sent: reading and writing the JSON must not sort the keys.
    EXPECT_EQ(api::compact(*got), R"({"items":[],"b":1,"a":2})");
    auto seen = server.last();
    EXPECT_EQ(seen.method, "GET");
    // Parameters keep the order given, and a space is sent as %20, not as a plus sign.
    EXPECT_EQ(seen.query, "agent=a1&thread=3k%20x");
    EXPECT_EQ(seen.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(seen.header("User-Agent"), "velmora-desktop/0.0.16");

    api::Json body = api::Json::object();
    body["zeta"] = "é";
    body["alpha"] = {{"y", 1}, {"x", true}};
    body["mid"] = nullptr;
    const auto posted = client.post("ai.velmora.bluesky.act", body);
    ASSERT_TRUE(posted) << posted.error();
    seen = server.last();
    EXPECT_EQ(seen.method, "POST");
    // Keys keep the order of insertion at both levels, text beyond ASCII is sent as it is, and the
    // null member isn't dropped.
    EXPECT_EQ(seen.body, R"({"zeta":"é","alpha":{"y":1,"x":true},"mid":null})");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
}

TEST(Client, CopiesShareTheConnections) {
    LoopbackServer server;
    server.answer("GET", "/xrpc/ai.velmora.messenger.get", 200, "{}");
    const api::Client client(login_for(server.url()));
    for (int i = 0; i < 6; ++i) {
        const api::Client copy = client;
        EXPECT_TRUE(copy.get("ai.velmora.messenger.get"));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([copy = client] {
            for (int i = 0; i < 10; ++i) EXPECT_TRUE(copy.get("ai.velmora.messenger.get"));
        });
    }
    for (auto& thread : threads) thread.join();
    // 6 calls in turn plus 3 threads with 10 calls each make 36. At most 3 calls run at once, so
    // shared connections never need to exceed 3; there may be fewer when the threads overlap less.
    EXPECT_EQ(server.requests().size(), 36u);
    EXPECT_LE(server.connections(), 3u);
}

}  // namespace
