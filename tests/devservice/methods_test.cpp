/*
 * Checks the service's methods from outside, over HTTP, with a service of its own for each test.
 * Three tests run tables of cases: which tokens get in, what each method answers, and how bad
 * requests are refused. In the last two, the verb picks get or post, and GET arguments become
 * query parameters while POST arguments stay JSON. The other tests follow a write into later
 * reads, fetch pages and pictures without a token, and compare the request log line by line.
 */
#include "harness.h"

#include <algorithm>

namespace devservice_test {
namespace {

TEST(DevServiceMethods, OnlyTheKeyOrAnIssuedTokenGetsIn) {
    Running service;
    struct Case {
        const char* token;
        int status;
        const char* error;
    };
    // An empty token makes the harness leave the Authorization header out, hence AuthMissing
    // instead of InvalidToken. The near misses, one letter longer or in capitals, show that the
    // key must match exactly.
    const Case cases[] = {
        {"", 401, "AuthMissing"},           {"wrong", 401, "InvalidToken"},
        {"test-keyx", 401, "InvalidToken"}, {"TEST-KEY", 401, "InvalidToken"},
        {"test-key", 200, nullptr},
    };
    for (const auto& c : cases) {
        service.token = c.token;
        // One read and one write, so both verbs are covered. The run "none" doesn't exist, so even
        // the right key gets an error for the write; that is why the good case only asks for
        // something other than 401.
        for (const Got& got : {service.get("ai.velmora.session.get"),
                               service.post("ai.velmora.agent.stopRun", Json{{"run", "none"}})}) {
            if (c.status == 401) {
                EXPECT_EQ(got.status, 401) << c.token;
                EXPECT_EQ(got.json["error"], c.error) << c.token;
                EXPECT_TRUE(got.json["message"].is_string()) << c.token;
            } else {
                EXPECT_NE(got.status, 401) << c.token;
            }
        }
    }
}

TEST(DevServiceMethods, EveryMethodAnswersWithItsShape) {
    Running service;
    struct Case {
        const char* verb;
        const char* method;
        Json arguments;
        const char* member;  // a member the answer must hold
    };
    // A null member marks a write of which only a 200 and a JSON object are expected. The
    // identifiers, such as 3kzatlas0001 and job_7f3a0c41d2, have to exist in the built-in fixture.
    const Case cases[] = {
        {"GET", "ai.velmora.session.get", Json::object(), "agentLabels"},
        {"GET", "ai.velmora.home.get", {{"agent", "atlas"}, {"zone", "UTC"}}, "ideas"},
        {"GET", "ai.velmora.thread.list", {{"agent", "atlas"}, {"zone", "UTC"}}, "threads"},
        {"GET", "ai.velmora.thread.list", {{"agent", "atlas"}, {"q", "digest"}}, "threads"},
        {"GET",
         "ai.velmora.thread.getItems",
         {{"agent", "atlas"}, {"thread", "3kzatlas0001"}},
         "kilnJobs"},
        {"GET", "ai.velmora.agent.describe", {{"agent", "juniper"}}, "blocks"},
        {"GET", "ai.velmora.model.picker", {{"agent", "atlas"}}, "current"},
        {"GET", "ai.velmora.approval.list", {{"agent", "atlas"}}, "approvals"},
        {"GET", "ai.velmora.routines.list", {{"agent", "atlas"}}, "machines"},
        {"GET", "ai.velmora.messenger.get", Json::object(), "rows"},
        {"GET",
         "ai.velmora.tile.get",
         {{"agent", "atlas"},
          {"uri", "at://did:plc:atlas3hb2c4d5e6f7g8h9j0k/ing.dasl.masl/release-checklist"}},
         "html"},
        {"GET", "ai.velmora.bluesky.getFeed", {{"view", "following"}}, "posts"},
        {"POST",
         "ai.velmora.agent.setApproval",
         {{"agent", "quill"}, {"approval", "auto"}},
         nullptr},
        {"POST", "ai.velmora.agent.setModel", {{"agent", "atlas"}, {"reasoning", "high"}}, nullptr},
        {"POST",
         "ai.velmora.routines.update",
         {{"agent", "atlas"}, {"rkey", "3kzroutine02"}, {"enabled", true}},
         nullptr},
        {"POST",
         "ai.velmora.thread.openKiln",
         {{"agent", "atlas"}, {"thread", "3kzatlas0001"}, {"job", "job_7f3a0c41d2"}},
         "session"},
        {"POST",
         "ai.velmora.voice.transcribe",
         {{"agent", "atlas"},
          {"audio", "UklGRiYAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQIAAAAQJw=="},
          {"mimeType", "audio/wav"},
          {"seconds", 1}},
         "text"},
        {"POST", "ai.velmora.bluesky.act", {{"action", "post"}, {"text", "hello"}}, "message"},
    };
    for (const auto& c : cases) {
        httplib::Params params;
        // A query holds only text, so values that aren't strings are left out here. That loses
        // nothing as long as GET cases use strings alone; a POST sends the arguments whole, with
        // booleans and numbers intact.
        for (const auto& [key, value] : c.arguments.items())
            if (value.is_string()) params.emplace(key, value.get<std::string>());
        const Got got = std::string(c.verb) == "GET" ? service.get(c.method, params)
                                                     : service.post(c.method, c.arguments);
        EXPECT_EQ(got.status, 200) << c.method << " " << got.body;
        ASSERT_TRUE(got.json.is_object()) << c.method;
        if (c.member) {
            EXPECT_TRUE(got.json.contains(c.member)) << c.method << " " << got.body;
        }
    }
}

// Each write is checked through a different method from the one that made it, so an answer that
// merely echoes its request wouldn't pass.
TEST(DevServiceMethods, WritesShowInLaterReads) {
    Running service;
    ASSERT_EQ(
        service.post("ai.velmora.agent.setApproval", {{"agent", "atlas"}, {"approval", "allow"}})
            .status,
        200);
    EXPECT_EQ(service.get("ai.velmora.agent.describe", {{"agent", "atlas"}}).json["approval"],
              "allow");

    ASSERT_EQ(service
                  .post("ai.velmora.agent.setModel",
                        {{"agent", "atlas"}, {"provider", "anthropic"}, {"model", "haiku-4"}})
                  .status,
              200);
    // The model is written as "model" but read back as the id of the current choice.
    EXPECT_EQ(service.get("ai.velmora.model.picker", {{"agent", "atlas"}}).json["current"]["id"],
              "haiku-4");

    ASSERT_EQ(service
                  .post("ai.velmora.routines.update",
                        {{"agent", "atlas"}, {"rkey", "3kzroutine01"}, {"enabled", false}})
                  .status,
              200);
    const Json routines =
        service.get("ai.velmora.routines.list", {{"agent", "atlas"}}).json["machines"];
    // Reads the first element, so this relies on 3kzroutine01 leading the list of the agent's
    // routines.
    EXPECT_EQ(routines[0]["value"]["enabled"], false);

    const Json kiln =
        service
            .post("ai.velmora.thread.openKiln",
                  {{"agent", "atlas"}, {"thread", "3kzatlas0001"}, {"job", "job_7f3a0c41d2"}})
            .json;
    // The computer isn't in the request: the service finds it from the job.
    EXPECT_EQ(kiln["computer"], "devbox");
    // A session name of the shape Kiln's command line takes, and the jobs as the client reads them.
    EXPECT_EQ(kiln["session"], "velmora-007f3a0c41d2");
    const Json items =
        service.get("ai.velmora.thread.getItems", {{"agent", "atlas"}, {"thread", "3kzatlas0001"}})
            .json;
    for (const auto& job : items["kilnJobs"]) EXPECT_FALSE(job.contains("openRefusal")) << job;
}

// Each refusal is checked by status, by error name and for a message in text, since one status
// covers several errors: 404 alone stands for five different names here.
TEST(DevServiceMethods, RefusesWhatItCannotAnswer) {
    Running service;
    struct Case {
        const char* verb;
        const char* method;
        Json arguments;
        int status;
        const char* error;
    };
    // Some pairs fix the order of the checks. Run run-x is unknown and gives 404 with since 0, but
    // 400 with since -1, so a bad argument is refused before the run is looked up. Likewise
    // home.get gives 400 without an agent and 404 with an unknown one. A real method called with
    // the wrong verb gives 405, not 404.
    const Case cases[] = {
        {"GET", "ai.velmora.nothing.here", Json::object(), 404, "MethodNotFound"},
        {"POST", "ai.velmora.session.get", Json::object(), 405, "InvalidMethod"},
        {"GET", "ai.velmora.home.get", Json::object(), 400, "InvalidRequest"},
        {"GET", "ai.velmora.home.get", {{"agent", "nobody"}}, 404, "AgentNotFound"},
        {"GET",
         "ai.velmora.thread.getItems",
         {{"agent", "atlas"}, {"thread", "nope"}},
         404,
         "ThreadNotFound"},
        {"GET", "ai.velmora.agent.getRun", {{"run", "run-x"}, {"since", "0"}}, 404, "RunNotFound"},
        {"GET",
         "ai.velmora.agent.getRun",
         {{"run", "run-x"}, {"since", "-1"}},
         400,
         "InvalidRequest"},
        {"POST", "ai.velmora.agent.stopRun", {{"run", "run-x"}}, 404, "RunNotFound"},
        {"POST",
         "ai.velmora.agent.setApproval",
         {{"agent", "atlas"}, {"approval", "Ask"}},
         400,
         "InvalidRequest"},
        {"POST",
         "ai.velmora.routines.update",
         {{"agent", "atlas"}, {"rkey", "3kzroutine01"}, {"enabled", "yes"}},
         400,
         "InvalidRequest"},
        {"POST",
         "ai.velmora.thread.openKiln",
         {{"agent", "atlas"}, {"thread", "3kzatlas0001"}, {"job", "job_0badc0ffee"}},
         403,
         "KilnSessionEnded"},
        {"POST",
         "ai.velmora.agent.run",
         {{"agent", "atlas"}, {"prompt", "hi"}},
         400,
         "InvalidRequest"},
        {"POST",
         "ai.velmora.agent.run",
         {{"agent", "atlas"}, {"prompt", "hi"}, {"clientMessageId", "m"}, {"thread", "nope"}},
         404,
         "ThreadNotFound"},
        {"POST",
         "ai.velmora.approval.answer",
         {{"agent", "atlas"}, {"request", "at://x"}, {"approved", true}},
         409,
         "NotWaiting"},
        {"GET",
         "ai.velmora.tile.get",
         {{"agent", "atlas"}, {"uri", "at://nothing"}},
         404,
         "TileNotFound"},
        {"GET",
         "ai.velmora.bluesky.getFeed",
         {{"view", "following"}, {"cursor", "x"}},
         400,
         "InvalidRequest"},
    };
    for (const auto& c : cases) {
        httplib::Params params;
        // Same rule as in the table above: only strings reach the query, so numbers such as since
        // are written as text.
        for (const auto& [key, value] : c.arguments.items())
            if (value.is_string()) params.emplace(key, value.get<std::string>());
        const Got got = std::string(c.verb) == "GET" ? service.get(c.method, params)
                                                     : service.post(c.method, c.arguments);
        EXPECT_EQ(got.status, c.status) << c.method << " " << got.body;
        // The defaults keep a missing member from throwing: a missing error compares as an empty
        // string, and a missing message as null, which isn't a string.
        EXPECT_EQ(got.json.value("error", ""), c.error) << c.method;
        EXPECT_TRUE(got.json.value("message", Json()).is_string()) << c.method;
    }
    // The harness can only send a dumped Json, which is always well formed, so the broken body
    // goes through a plain client that has to carry its own bearer header.
    auto client = httplib::Client(service.url());
    auto garbled =
        client.Post("/xrpc/ai.velmora.agent.stopRun", {{"Authorization", "Bearer test-key"}},
                    "{not json", "application/json");
    // A Result without a response must not be dereferenced, so the test stops here if the
    // connection failed.
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->status, 400);
}

TEST(DevServiceMethods, ServesThePagesTheClientOpens) {
    devservice::Options options;
    // Without this option the release answer is an empty object, as the second service below
    // shows.
    options.offer_update = true;
    Running service(options);
    for (const char* path : {"/", "/settings", "/agents/new", "/agents/atlas/settings", "/docs"}) {
        // get_path sends no bearer token, so a 200 also shows that these pages open without one.
        const Got got = service.get_path(path);
        EXPECT_EQ(got.status, 200) << path;
        EXPECT_NE(got.body.find("<html>"), std::string::npos) << path;
    }
    const Got release = service.get_path("/desktop/release.json?platform=macos&version=0.0.16");
    EXPECT_EQ(release.status, 200);
    // The client says it runs 0.0.16 and is offered the next version, 0.0.17.
    EXPECT_EQ(release.json["update"]["version"], "0.0.17");

    Running plain;
    EXPECT_EQ(plain.get_path("/desktop/release.json").json, Json::object());
}

TEST(DevServiceMethods, PicturesAreSmallPngs) {
    Running service;
    const Json feed = service.get("ai.velmora.bluesky.getFeed", {{"view", "following"}}).json;
    const std::string avatar = feed["posts"][0]["author"]["avatar"];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It has to hold before the code below cuts the base URL off the address to get a path.
    ASSERT_EQ(avatar.rfind(service.url() + "/img/", 0), 0u) << avatar;
    for (const std::string& path :
         {std::string("/avatar/did:plc:atlas3hb2c4d5e6f7g8h9j0k"),
          avatar.substr(service.url().size()),
          std::string(feed["posts"][0]["images"][0]["thumb"]).substr(service.url().size())}) {
        const Got got = service.get_path(path);
        ASSERT_EQ(got.status, 200) << path;
        // The eight bytes that open every PNG. None of them is zero, so the literal compares in
        // full.
        EXPECT_EQ(got.body.substr(0, 8), "\x89PNG\r\n\x1a\n") << path;
        EXPECT_LT(got.body.size(), 32768u) << path;
        // A PNG ends with an IEND chunk of twelve bytes: four of length, four of type and four of
        // checksum. The type therefore starts eight bytes before the end, and finding it there
        // shows the picture wasn't cut short.
        EXPECT_EQ(got.body.substr(got.body.size() - 8, 4), "IEND") << path;
    }
}

TEST(DevServiceMethods, LogsOneLinePerRequestAndNoToken) {
    Running service;
    service.get("ai.velmora.session.get");
    // The next call is refused with 401, which checks that a token is kept out of the log even
    // when it is wrong.
    service.token = "a-secret-token";
    service.get("ai.velmora.thread.list", {{"agent", "atlas"}});
    const auto start = service.post_path("/oauth/login/start", Json::object());
    // The poll needs both values from the start answer; the secret travels in the body and is
    // looked for in the log below.
    service.post_path("/oauth/login/poll",
                      {{"login", start.json["login"]}, {"secret", start.json["secret"]}});

    // Each line is written once its answer has gone out, so their order may vary.
    auto lines = service.log_lines(4);
    std::sort(lines.begin(), lines.end());
    // Listed in sorted order to match the sort above. The agent parameter of thread.list is
    // absent, as a line holds only the verb, the path and the status.
    const std::vector<std::string> expected = {
        "GET /xrpc/ai.velmora.session.get 200",
        "GET /xrpc/ai.velmora.thread.list 401",
        "POST /oauth/login/poll 200",
        "POST /oauth/login/start 200",
    };
    EXPECT_EQ(lines, expected);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("test-key"), std::string::npos) << line;
        EXPECT_EQ(line.find("a-secret-token"), std::string::npos) << line;
        EXPECT_EQ(line.find(start.json["secret"].get<std::string>()), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace devservice_test
