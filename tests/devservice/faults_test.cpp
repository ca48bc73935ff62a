/*
 * Sets up faults through /dev/faults and checks what a plain HTTP caller gets from each. Counted
 * faults are used up one request at a time, a share stays in force until replaced, and an outage
 * lasts for a span of time; `only` narrows them to matching paths. Requests to the controls are
 * exempt, so a test can read or change the faults while they are active. Each test starts its own
 * Running service, and the tests that go through a table start one for each row, so no count is
 * carried over.
 */
#include "harness.h"

#include <thread>

namespace devservice_test {
namespace {

TEST(DevServiceFaults, EachFaultAnswersAsTheServiceWould) {
    struct Case {
        const char* name;
        Json faults;
        // False when the connection closed without any answer; the status is then 0.
        bool answered;
        int status;
        const char* error;        // error member of the body, when JSON
        const char* retry_after;  // header, when given
    };
    // A `retryAfter` appears as a header only when it was set, whichever of 503 and 429 it goes
    // with. The malformed answer is the odd one: its status is 200, so only the body shows that
    // something went wrong.
    const Case cases[] = {
        {"503", {{"unavailable", 1}}, true, 503, "ServiceUnavailable", nullptr},
        {"503 with retry-after",
         {{"unavailable", 1}, {"retryAfter", 3}},
         true,
         503,
         "ServiceUnavailable",
         "3"},
        {"429", {{"rateLimited", 1}, {"retryAfter", 2}}, true, 429, "PdsRateLimited", "2"},
        {"401", {{"unauthorized", 1}}, true, 401, "ExpiredToken", nullptr},
        {"malformed", {{"malformed", 1}}, true, 200, nullptr, nullptr},
        {"429 not to be retried", {{"throttled", 1}}, true, 429, "RateLimitExceeded", nullptr},
        {"dropped", {{"dropped", 1}}, false, 0, nullptr, nullptr},
        {"dropped once carried out", {{"droppedAfter", 1}}, false, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Running service;
        ASSERT_EQ(service.post_path("/dev/faults", c.faults).status, 200) << c.name;
        const Got got = service.get("ai.velmora.session.get");
        EXPECT_EQ(got.answered, c.answered) << c.name;
        EXPECT_EQ(got.status, c.status) << c.name;
        if (c.error) {
            EXPECT_EQ(got.json["error"], c.error) << c.name;
        }
        // Answered without an error name means the malformed row: there must be a body, and it
        // must not parse as JSON. An empty body would be a different fault.
        if (c.answered && !c.error) {
            EXPECT_TRUE(got.json.is_null()) << c.name << ": " << got.body;
            EXPECT_FALSE(got.body.empty()) << c.name;
        }
        auto header = got.headers.find("retry-after");
        if (c.retry_after) {
            ASSERT_NE(header, got.headers.end()) << c.name;
            EXPECT_EQ(header->second, c.retry_after) << c.name;
        } else {
            EXPECT_EQ(header, got.headers.end()) << c.name;
        }
        // A count runs down: the next request is answered normally.
        EXPECT_EQ(service.get("ai.velmora.session.get").status, 200) << c.name;
    }
}

TEST(DevServiceFaults, AimedFaultsLeaveOtherPathsAlone) {
    Running service;
    ASSERT_EQ(
        service.post_path("/dev/faults", {{"unavailable", 2}, {"only", "ai.velmora.agent.run"}})
            .status,
        200);
    // A request that isn't aimed at passes and leaves the count alone, so both 503s are still
    // there for the sends below.
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);
    const Json body{{"agent", "juniper"},
                    {"prompt", "hi"},
                    {"clientMessageId", message_id()},
                    {"via", "desktop"}};
    EXPECT_EQ(service.post("ai.velmora.agent.run", body).status, 503);
    EXPECT_EQ(service.post("ai.velmora.agent.run", body).status, 503);
    // The same message id was turned away twice and is now taken, so a 503 doesn't use up the
    // message.
    EXPECT_EQ(service.post("ai.velmora.agent.run", body).status, 200);

    // A share of 1 hits every aimed request and never runs down.
    ASSERT_EQ(service.post_path("/dev/faults", {{"share503", 1.0}, {"only", "home.get"}}).status,
              200);
    // `only` matches part of a path, so "home.get" is enough to hit ai.velmora.home.get.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(service.get("ai.velmora.home.get", {{"agent", "atlas"}}).status, 503);
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);

    // New settings replace the old ones whole. If the share of 1 were still in force, the second
    // sign-in start below would get a 503 rather than a 200.
    ASSERT_EQ(service.post_path("/dev/faults", {{"dropped", 1}, {"only", "/oauth/"}}).status, 200);
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);
    EXPECT_FALSE(service.post_path("/oauth/login/start", Json::object()).answered);
    EXPECT_EQ(service.post_path("/oauth/login/start", Json::object()).status, 200);
}

TEST(DevServiceFaults, AMessageWhoseAnswerWasDroppedWasTaken) {
    Running service;
    ASSERT_EQ(
        service.post_path("/dev/faults", {{"droppedAfter", 1}, {"only", "ai.velmora.agent.run"}})
            .status,
        200);
    // One body for both sends, so that they carry the same message id; the service tells a repeat
    // by it.
    const Json body{{"agent", "juniper"},
                    {"thread", "3kzjunip0001"},
                    {"prompt", "taken"},
                    {"clientMessageId", message_id()},
                    {"via", "desktop"}};
    // The caller sees the same as with a plain drop, a closed connection, although the message has
    // already been added to the thread.
    EXPECT_FALSE(service.post("ai.velmora.agent.run", body).answered);
    const Json items =
        service
            .get("ai.velmora.thread.getItems", {{"agent", "juniper"}, {"thread", "3kzjunip0001"}})
            .json["items"];
    EXPECT_EQ(items.back()["text"], "taken");
    EXPECT_FALSE(items.back().contains("from")) << "the desktop's own message";
    // Sent again with the same id, it is the same message.
    const Got again = service.post("ai.velmora.agent.run", body);
    EXPECT_EQ(again.json["accepted"], "duplicate");
    // The count is the same as before the second send, so the repeat wasn't added to the thread
    // again.
    EXPECT_EQ(
        service
            .get("ai.velmora.thread.getItems", {{"agent", "juniper"}, {"thread", "3kzjunip0001"}})
            .json["items"]
            .size(),
        items.size());
}

TEST(DevServiceFaults, AnOutageLastsItsTimeThenAnswersResume) {
    struct Case {
        const char* name;
        Json faults;
        bool drops, refuses;  // what the outage may do to a request
    };
    const Case cases[] = {
        {"503s", {{"unavailableForMs", 600}}, false, true},
        {"dropped", {{"droppedForMs", 600}}, true, false},
        {"both", {{"unavailableForMs", 600}, {"droppedForMs", 600}}, true, true},
    };
    for (const Case& c : cases) {
        Running service;
        // Taken before the faults are set, so the service's window can't have begun earlier than
        // this.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(service.post_path("/dev/faults", c.faults).status, 200) << c.name;
        // Counted apart, because the "both" row has to show each kind at least once, while a row
        // with one kind must never show the other.
        int dropped = 0, refused = 0;
        // Every request inside the window fails, however many there are.
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
            const Got got = service.get("ai.velmora.session.get");
            if (!got.answered)
                ++dropped;
            else if (got.status == 503)
                ++refused;
            else
                ADD_FAILURE() << c.name << ": answered " << got.status << " inside the outage";
        }
        EXPECT_EQ(dropped > 0, c.drops) << c.name;
        EXPECT_EQ(refused > 0, c.refuses) << c.name;
        // The controls are left alone by it, and once it is over the service answers again.
        EXPECT_EQ(service.get_path("/dev/faults").status, 200) << c.name;
        // The outage began a little after `start`, when the service took the settings, so 100 ms
        // are allowed beyond its 600.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(700));
        EXPECT_EQ(service.get("ai.velmora.session.get").status, 200) << c.name;
    }
}

TEST(DevServiceFaults, LatencyDelaysAnswers) {
    Running service;
    ASSERT_EQ(service.post_path("/dev/faults", {{"latencyMs", 150}}).status, 200);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(service.get("ai.velmora.session.get").status, 200);
    // Only the lower bound is checked, as a busy machine may add any amount on top.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
    // Controls are never delayed or failed.
    ASSERT_EQ(service.post_path("/dev/faults", {{"unavailable", 5}}).status, 200);
    // Neither the request that set the count nor this one that reads it has lowered it from 5.
    EXPECT_EQ(service.get_path("/dev/faults").json["unavailable"], 5);
}

TEST(DevServiceFaults, BadControlsAreRefused) {
    Running service;
    // In turn a count below zero, a share above 1, text for a number, a number for a path, and a
    // body that isn't an object.
    for (const Json& faults : {Json{{"unavailable", -1}}, Json{{"share503", 2}},
                               Json{{"latencyMs", "x"}}, Json{{"only", 3}}, Json::array()}) {
        const Got got = service.post_path("/dev/faults", faults);
        EXPECT_EQ(got.status, 400) << faults.dump();
        EXPECT_TRUE(got.json["message"].is_string()) << faults.dump();
    }
    // None of the refused bodies changed the settings: the count is still at its starting 0 and
    // not at -1.
    EXPECT_EQ(service.get_path("/dev/faults").json["unavailable"], 0);
}

}  // namespace
}  // namespace devservice_test
