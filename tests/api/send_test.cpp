/*
 * Drives the client's send and answer calls against a loopback HTTP server, then checks the
 * result, the requests that arrived and the waits between them. A Script queues the server's
 * replies and a FakeTime replaces both clock and sleep, so tens of seconds of retrying pass
 * without real waiting. The route has to be set up before the client calls it, and the script and
 * the clock have to outlive that call. Two further tests need no server: they check how a failure
 * becomes one line of text for the user.
 */
#include "api/client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using testing_support::LoopbackServer;

api::Login login_for(const std::string& url) { return {url, "did:plc:me", "tok", "me.test", ""}; }

// A clock that moves only when the send sleeps, recording each wait.
struct FakeTime {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> waits;

    // Both functions capture this object by pointer, so it must stay where it is until the send
    // that got the pacing has returned.
    api::Pacing pacing() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds wait) {
                    waits.push_back(wait);
                    // Moving the clock by the full wait is what brings the deadline nearer; with a
                    // clock that stood still, a failure that repeats would find the window open
                    // each time.
                    now += wait;
                }};
    }
};

// A complete successful answer; the retry cases check that its run and since come back as run-1
// and 4.
constexpr const char* kStarted = R"({"accepted":"m1","run":"run-1","thread":"t-9","since":4})";

// Answers the send method from a script of (status, body, retry-after), the last one repeating.
struct Script {
    struct Step {
        int status;
        std::string body;
        std::string retry_after;
    };
    // The handler runs on the server's threads, not the test's, so the queue is read and shortened
    // under this lock.
    std::mutex mutex;
    std::deque<Step> steps;

    // The handler keeps a pointer to this script, so the script must stay in place while requests
    // can arrive. The steps need at least one entry by then, because front() on an empty deque is
    // undefined.
    void install(LoopbackServer& server) {
        server.on("POST", "/xrpc/ai.velmora.agent.run",
                  [this](const httplib::Request&, httplib::Response& response) {
                      std::lock_guard guard(mutex);
                      // Taken as a copy, since pop_front would destroy the element that a
                      // reference points to.
                      const Step step = steps.front();
                      // Keeps the last step for good: with 409 then 200, the first request gets
                      // 409 and later ones 200, while a lone 409 answers each request.
                      if (steps.size() > 1) steps.pop_front();
                      response.status = step.status;
                      // An empty string sends no header at all, which the cases treat differently
                      // from a header of "0".
                      if (!step.retry_after.empty()) {
                          response.set_header("Retry-After", step.retry_after);
                      }
                      response.set_content(step.body, "application/json");
                  });
    }
};

// The texts are pasted between the quotes without escaping, so they must not hold quotes or
// backslashes. For example, refusal("Conflict", "x") gives {"error":"Conflict","message":"x"}.
std::string refusal(const char* error, const char* message) {
    return std::string(R"({"error":")") + error + R"(","message":")" + message + R"("})";
}

// The rows fix the retry rules. A 409 is retried when its error is ClientMessageConflict and its
// message says the message is being sent: Retry-After 30 is cut to 15 s, 0 is raised to 1 s, and a
// missing header or a date gives 2 s. A 429 needs PdsRateLimited and a header of at most 10, so 11
// fails at once. 502, 503 and 504 are retried, 500 is not.
TEST(Send, RetriesByTheKindOfFailureWithinTheWindow) {
    using S = Script::Step;
    const std::string busy = refusal("ClientMessageConflict", "message m1 is being sent");
    const std::string limited = refusal("PdsRateLimited", "slow down");
    struct Case {
        const char* name;
        std::vector<S> steps;
        std::vector<std::chrono::milliseconds> waits;
        bool ok;
        // One more than the number of waits in each row, because a retry follows exactly one wait.
        int attempts;
    };
    const Case cases[] = {
        {"conflict retry-after 30", {{409, busy, "30"}, {200, kStarted, ""}}, {15s}, true, 2},
        {"conflict retry-after 0", {{409, busy, "0"}, {200, kStarted, ""}}, {1s}, true, 2},
        {"conflict without retry-after", {{409, busy, ""}, {200, kStarted, ""}}, {2s}, true, 2},
        {"conflict with a date",
         {{409, busy, "Wed, 21 Oct 2015 07:28:00 GMT"}, {200, kStarted, ""}},
         {2s},
         true,
         2},
        {"other conflict",
         {{409, refusal("ClientMessageConflict", "already sent"), "1"}},
         {},
         false,
         1},
        {"conflict of another error",
         {{409, refusal("Conflict", "is being sent"), "1"}},
         {},
         false,
         1},
        {"rate limit 10", {{429, limited, "10"}, {200, kStarted, ""}}, {10s}, true, 2},
        {"rate limit 0", {{429, limited, "0"}, {200, kStarted, ""}}, {1s}, true, 2},
        {"rate limit 11", {{429, limited, "11"}}, {}, false, 1},
        {"rate limit without retry-after", {{429, limited, ""}}, {}, false, 1},
        {"another 429", {{429, refusal("TooMany", "x"), "1"}}, {}, false, 1},
        {"503 retry-after 100", {{503, "", "100"}, {200, kStarted, ""}}, {15s}, true, 2},
        {"502 then 504",
         {{502, "", ""}, {504, "oops", "3"}, {200, kStarted, ""}},
         {2s, 3s},
         true,
         3},
        {"500", {{500, "", "1"}}, {}, false, 1},
        {"401", {{401, refusal("Expired", "gone"), "1"}}, {}, false, 1},
        {"400", {{400, refusal("BadPrompt", "too long"), ""}}, {}, false, 1},
        {"404 run not found", {{404, refusal("RunNotFound", ""), "1"}}, {}, false, 1},
        {"unreadable answer", {{200, R"({"run":"r"})", ""}}, {}, false, 1},
        {"busy until the window closes",
         {{409, busy, "15"}},
         {15s, 15s},  // at 30 s another 15 s would end at the deadline: give up
         false,
         3},
    };
    for (const auto& c : cases) {
        // A new server for each row starts the request list from empty, so the attempts of one row
        // can't leak into the next.
        LoopbackServer server;
        Script script;
        script.steps.assign(c.steps.begin(), c.steps.end());
        script.install(server);
        const api::Client client(login_for(server.url()));
        FakeTime time;
        const auto started = client.send("a1", "t-9", "hi", {}, "m1", time.pacing());
        EXPECT_EQ(bool(started), c.ok) << c.name;
        EXPECT_EQ(time.waits, c.waits) << c.name;
        const auto requests = server.requests();
        EXPECT_EQ(static_cast<int>(requests.size()), c.attempts) << c.name;
        // A retry must repeat the first body byte for byte, which also keeps the clientMessageId
        // at m1 across attempts.
        for (const auto& request : requests) EXPECT_EQ(request.body, requests.front().body);
        if (started) {
            EXPECT_EQ(started->run, "run-1");
            EXPECT_EQ(started->since, 4u);
        } else if (!requests.empty()) {
            // The failure given back is the last one met, kinds unchanged.
            const auto* refused = started.error().find<api::Refused>();
            // A 404 with RunNotFound has its own kind and is not looked up as Refused. The
            // unreadable 200 has no refused status either, so neither branch checks it.
            if (c.steps.back().status == 404) {
                EXPECT_TRUE(started.error().is<api::RunNotFound>()) << c.name;
            } else if (c.steps.back().status != 200) {
                // Stops the test here on null, because the next line reads through the pointer.
                ASSERT_NE(refused, nullptr) << c.name;
                EXPECT_EQ(refused->status, c.steps.back().status) << c.name;
            }
        }
    }
}

// Nothing listens on the closed port, so no attempt gets a Retry-After and each wait is the
// default 2 s. The 22 waits add up to 44 s, just inside the 45 s window.
TEST(Send, UnreachableServiceIsTriedEveryTwoSecondsUntilTheWindowCloses) {
    const api::Client client(
        login_for("http://127.0.0.1:" + std::to_string(testing_support::closed_port())));
    FakeTime time;
    const auto started = client.send("a1", std::nullopt, "hi", {}, "m1", time.pacing());
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is<api::Offline>());
    // Attempts at 0, 2, ..., 44 s: the wait after the one at 44 s would end at 46 s.
    EXPECT_EQ(time.waits, std::vector<std::chrono::milliseconds>(22, 2s));
    EXPECT_EQ(api::send_failure(started.error()), "Couldn't reach Velmora.");
}

TEST(Send, SlowAttemptsUseUpTheWindowOnTheMonotonicClock) {
    LoopbackServer server;
    FakeTime time;
    // Counted on the server's thread and read on the test's, hence atomic.
    std::atomic<int> attempts = 0;
    server.on("POST", "/xrpc/ai.velmora.agent.run",
              [&](const httplib::Request&, httplib::Response& response) {
                  ++attempts;
                  // The clock moves while the send is blocked on this answer, so the time of the
                  // attempt itself counts against the window and not just the waits.
                  time.now += 20s;  // each attempt takes 20 s of the window
                  response.status = 503;
              });
    const api::Client client(login_for(server.url()));
    const auto started = client.send("a1", std::nullopt, "hi", {}, "m1", time.pacing());
    ASSERT_FALSE(started);
    // Ends at 20 s, waits to 22 s; ends at 42 s, waits to 44 s; ends at 64 s, past the window.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(time.waits, std::vector<std::chrono::milliseconds>(2, 2s));
}

// The bodies are compared as exact text, so member order, the unescaped é and the escaped quotes
// all matter. A missing thread and an empty image list leave their members out altogether instead
// of writing null or []; when given, they follow via.
TEST(Send, BodyHasItsMembersInOrderAndOnlyWhenGiven) {
    LoopbackServer server;
    server.answer("POST", "/xrpc/ai.velmora.agent.run", 200, kStarted);
    const api::Client client(login_for(server.url()));
    FakeTime time;
    ASSERT_TRUE(client.send("a1", std::nullopt, "héllo \"you\"", {}, "m-1", time.pacing()));
    EXPECT_EQ(server.last().body,
              R"({"agent":"a1","prompt":"héllo \"you\"","clientMessageId":"m-1","via":"desktop"})");
    ASSERT_TRUE(client.send("a1", "t-2", "hi", {{"AAA=", "image/png"}, {"BBB=", "image/jpeg"}},
                            "m-2", time.pacing()));
    EXPECT_EQ(
        server.last().body,
        R"({"agent":"a1","prompt":"hi","clientMessageId":"m-2","via":"desktop","thread":"t-2",)"
        R"("images":[{"data":"AAA=","mimeType":"image/png"},)"
        R"({"data":"BBB=","mimeType":"image/jpeg"}]})");
}

TEST(SendFailure, GivesTheLineOfAFailedMessage) {
    // Builds a bare refusal with no kind wrapped around it, so each row can add Unauthorized or
    // Offline itself.
    const auto refused = [](std::uint16_t status, const char* message) {
        return api::Failure(api::Refused{status, "E", message, std::nullopt});
    };
    struct Case {
        api::Failure failure;
        const char* text;
    };
    // A wrapped kind outranks the refusal beneath it: 503 "restarting" inside Offline gives the
    // unreachable line. Without one, a 4xx shows the service's own message as a sentence, up to
    // 499, and 500 takes the general line. An empty message also takes the general line, but one
    // of blanks counts as given and trims down to ".".
    const Case cases[] = {
        {refused(401, "x").wrapped(api::Unauthorized{}), "Sign in to Velmora again."},
        {api::Failure("couldn't reach Velmora: refused").wrapped(api::Offline{}),
         "Couldn't reach Velmora."},
        {refused(503, "restarting").wrapped(api::Offline{}), "Couldn't reach Velmora."},
        {refused(400, "prompt is too long"), "Prompt is too long."},
        {refused(400, "  wait!  "), "Wait!"},
        {refused(499, "what?"), "What?"},
        {refused(400, ""), "Velmora couldn't take your message."},
        {refused(400, "   "), "."},
        {refused(500, "database down"), "Velmora couldn't take your message."},
        {api::Failure(api::RunNotFound{}), "Velmora couldn't take your message."},
        {api::Failure("missing field `run`"), "Velmora couldn't take your message."},
    };
    for (const auto& c : cases) EXPECT_EQ(api::send_failure(c.failure), c.text) << c.failure;
}

TEST(Sentence, TrimsCapitalisesAndEndsWithAStop) {
    struct Case {
        const char* text;
        const char* sentence;
    };
    // Trimming covers Unicode spaces such as U+00A0 and U+3000, and capitals follow Unicode too,
    // so ß grows to SS. A full stop, question mark or exclamation mark ends a sentence; an
    // ellipsis does not and gets a stop added.
    const Case cases[] = {
        {"", "."},
        {" \n ", "."},
        {"no stop", "No stop."},
        {"Done.", "Done."},
        {"why?", "Why?"},
        {"ok!", "Ok!"},
        {"éclair", "Éclair."},
        {"ßtraße", "SStraße."},
        {"1 thing", "1 thing."},
        {"\u00a0wide\u3000", "Wide."},
        {"ends with…", "Ends with…."},
    };
    for (const auto& c : cases) EXPECT_EQ(api::sentence(c.text), c.sentence) << c.text;
}

TEST(Answer, DecidesUnclearOutcomesByTheApprovalsList) {
    struct Case {
        const char* name;
        int status;  // 0: no answer at all
        std::string body;
        int list_status;
        std::string list;
        bool ok;
        bool offline;
        int lists;  // how often the approvals were listed
    };
    const std::string still = R"({"approvals":[{"uri":"at://req/1"}]})";
    // Not empty on purpose: another request is still waiting, so the check has to look for the uri
    // and not just for an empty list.
    const std::string gone = R"({"approvals":[{"uri":"at://req/2"}]})";
    const Case cases[] = {
        {"answered", 200, "{}", 200, still, true, false, 0},
        {"not waiting", 409, refusal("NotWaiting", "x"), 200, still, true, false, 0},
        {"other conflict", 409, refusal("Conflict", "x"), 200, gone, false, false, 0},
        {"401", 401, refusal("Expired", "x"), 200, gone, false, false, 0},
        {"400", 400, refusal("Bad", "x"), 200, gone, false, false, 0},
        {"503 and gone", 503, "", 200, gone, true, false, 1},
        {"503 and still there", 503, "", 200, still, false, false, 1},
        {"500 and listing fails", 500, "", 502, "", false, true, 1},
        {"unreadable answer and gone", 200, "not json", 200, gone, true, false, 1},
        {"404 run not found, gone", 404, refusal("RunNotFound", ""), 200, R"({"approvals":[]})",
         true, false, 1},
    };
    for (const auto& c : cases) {
        LoopbackServer server;
        server.answer("POST", "/xrpc/ai.velmora.approval.answer", c.status, c.body);
        server.answer("GET", "/xrpc/ai.velmora.approval.list", c.list_status, c.list);
        const api::Client client(login_for(server.url()));
        const auto answered = client.answer("a1", "at://req/1", true, false);
        EXPECT_EQ(bool(answered), c.ok) << c.name;
        int lists = 0;
        // Adds 1 for a GET and 0 otherwise; the approvals list is the one GET route set up here.
        for (const auto& request : server.requests()) lists += request.method == "GET";
        EXPECT_EQ(lists, c.lists) << c.name;
        if (!answered) {
            EXPECT_EQ(answered.error().is<api::Offline>(), c.offline) << c.name;
            // An offline row carries the listing's failure, a 502, so its status can't be compared
            // with the 500 that the answer got.
            if (!c.offline && c.status != 200) {
                EXPECT_EQ(answered.error().find<api::Refused>()->status, c.status) << c.name;
            }
        }
        // A 401 must carry two kinds at once: the Refused status checked above and Unauthorized.
        if (c.status == 401) {
            EXPECT_TRUE(answered.error().is<api::Unauthorized>());
        }
    }
}

// The answer is unclear and the listing that would settle it fails as well, so the result must be
// a failure and not a guess that the answer arrived.
TEST(Answer, OfflineWithTheListingOfflineTooGivesTheListingsFailure) {
    const api::Client client(
        login_for("http://127.0.0.1:" + std::to_string(testing_support::closed_port())));
    const auto answered = client.answer("a1", "at://req/1", false, true);
    ASSERT_FALSE(answered);
    EXPECT_TRUE(answered.error().is<api::Offline>());
}

}  // namespace
