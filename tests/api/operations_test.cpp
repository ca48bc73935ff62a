/*
 * Drives api::Client against a LoopbackServer and checks both directions of a call: the request
 * that goes out, and the value or error made from the answer that comes back. Each test registers
 * a canned answer for a verb and path before it makes the call, so a loop can reuse one server and
 * put in a new body for each row. The first test reads the sent request back with server.last(),
 * while the others look only at the result. Failures arrive as values, and their text is compared,
 * so changing a message in the client means changing it here too.
 */
#include "api/client.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::LoopbackServer;

// The values go in by position, so they depend on the member order of api::Login. The token "tok"
// is what the first test expects in its Authorization header, and the default did is the one its
// session answer carries.
api::Login login_for(const std::string& url, std::string did = "did:plc:me") {
    return {url, std::move(did), "tok", "me.test", ""};
}

// Runs one table through calls of different kinds and compares the exact query or body text, so a
// change in member order, escaping or number format fails even when the meaning stays the same.
TEST(Operations, EachSendsItsMethodWithPairsAndMembersInOrder) {
    LoopbackServer server;
    testing_support::ScopedEnv env;
    // The rows that send a zone expect Europe%2FParis, so the leading colon must be dropped and
    // the slash percent-encoded. The value has to be in place before those calls run, or the
    // expected text would not match.
    env.set("TZ", ":Europe/Paris");
    const api::Client client(login_for(server.url()));
    // Five bytes make one full group of three and a rest of two, so the expected base64 UklGRv8=
    // ends in one padding sign. The last byte, 0xff, shows that the audio is handled as bytes and
    // not as UTF-8 text.
    const std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0xff};
    struct Case {
        const char* verb;
        const char* method;
        const char* answer;
        // Reducing each result to a bool lets calls with different result types share one table.
        // The lambdas capture client and wav by reference, so both must outlive the table.
        std::function<bool()> call;
        const char* sent;  // the raw query of a GET, the body of a POST
    };
    // Optional parts are left out of the request rather than sent as null: set_model with two
    // nullopts sends only the agent, and an answer whose last argument is false has no "always"
    // member. The since value is the largest 64-bit unsigned number and must appear with all its
    // digits.
    const Case cases[] = {
        {"GET", "ai.velmora.session.get", R"({"did":"did:plc:me","handle":"me"})",
         [&] { return bool(client.session()); }, ""},
        {"GET", "ai.velmora.home.get", "{}", [&] { return bool(client.home("a 1")); },
         "agent=a%201&zone=Europe%2FParis"},
        {"GET", "ai.velmora.thread.list", R"({"threads":[]})",
         [&] { return bool(client.threads("a1")); }, "agent=a1&zone=Europe%2FParis"},
        {"GET", "ai.velmora.agent.getRun", R"({"status":"running","events":[],"next":3})",
         [&] { return bool(client.run("r/1", 18446744073709551615u)); },
         "run=r%2F1&since=18446744073709551615"},
        {"POST", "ai.velmora.agent.stopRun", "{}", [&] { return bool(client.stop("r1")); },
         R"({"run":"r1"})"},
        {"GET", "ai.velmora.agent.describe", "{}", [&] { return bool(client.permissions("a1")); },
         "agent=a1"},
        {"POST", "ai.velmora.agent.setApproval", "{}",
         [&] { return bool(client.set_permissions("a1", state::Permissions::Allow)); },
         R"({"agent":"a1","approval":"allow"})"},
        {"GET", "ai.velmora.agent.describe", R"({"blocks":[]})",
         [&] { return bool(client.memory("a1")); }, "agent=a1"},
        {"POST", "ai.velmora.agent.setModel", "{}",
         [&] { return bool(client.set_model("a1", std::nullopt, std::nullopt)); },
         R"({"agent":"a1"})"},
        {"POST", "ai.velmora.agent.setModel", "{}",
         [&] {
             // The model choice fills both provider and model, while reasoning is a separate
             // argument, as the later row that sends only "low" shows.
             return bool(client.set_model("a1", api::ModelChoice{"anthropic", "m-2"}, "high"));
         },
         R"({"agent":"a1","provider":"anthropic","model":"m-2","reasoning":"high"})"},
        {"POST", "ai.velmora.agent.setModel", "{}",
         [&] { return bool(client.set_model("a1", std::nullopt, "low")); },
         R"({"agent":"a1","reasoning":"low"})"},
        {"GET", "ai.velmora.approval.list", R"({"approvals":[]})",
         [&] { return bool(client.approvals("a1")); }, "agent=a1"},
        {"GET", "ai.velmora.routines.list", "{}", [&] { return bool(client.routines("a1")); },
         "agent=a1"},
        {"POST", "ai.velmora.routines.update", "{}",
         [&] { return bool(client.set_routine_enabled("a1", "rk", false)); },
         R"({"agent":"a1","rkey":"rk","enabled":false})"},
        {"POST", "ai.velmora.routines.update", "{}",
         [&] { return bool(client.set_routine_enabled("a1", "rk", true)); },
         R"({"agent":"a1","rkey":"rk","enabled":true})"},
        {"POST", "ai.velmora.thread.openKiln", R"({"computer":"mac","session":"velmora-ab12"})",
         [&] {
             // Only the job's first member, job-9, is sent. The second, mac, must equal the
             // computer in the answer, or the call would fail instead of returning the session.
             return bool(client.open_kiln("a1", "t1", {"job-9", "mac", "Build", false, true}));
         },
         R"({"agent":"a1","thread":"t1","job":"job-9"})"},
        {"POST", "ai.velmora.voice.transcribe", R"({"text":"hi"})",
         [&] { return bool(client.transcribe("a1", wav, 3)); },
         R"({"agent":"a1","audio":"UklGRv8=","mimeType":"audio/wav","seconds":3})"},
        {"GET", "ai.velmora.bluesky.getFeed", "{}",
         [&] { return bool(client.bluesky_feed("following", std::nullopt)); }, "view=following"},
        {"GET", "ai.velmora.bluesky.getFeed", "{}",
         [&] { return bool(client.bluesky_feed("notifications", "c:2")); },
         "view=notifications&cursor=c%3A2"},
        {"POST", "ai.velmora.approval.answer", "{}",
         [&] { return bool(client.answer("a1", "at://x/1", false, false)); },
         R"({"agent":"a1","request":"at://x/1","approved":false,"via":"desktop"})"},
        {"POST", "ai.velmora.approval.answer", "{}",
         [&] { return bool(client.answer("a1", "at://x/1", true, true)); },
         R"({"agent":"a1","request":"at://x/1","approved":true,"via":"desktop","always":true})"},
    };
    for (const auto& c : cases) {
        const std::string path = std::string("/xrpc/") + c.method;
        // The answer must be registered before c.call() runs. Rows that share a path, such as the
        // three for setModel, each register theirs again.
        server.answer(c.verb, path, 200, c.answer);
        EXPECT_TRUE(c.call()) << c.method << " " << c.sent;
        // This must be read after the call and before the next row's call, since it gives the most
        // recent request.
        const auto seen = server.last();
        EXPECT_EQ(seen.method, c.verb) << c.method;
        EXPECT_EQ(seen.path, path);
        EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
        // The verb is a char pointer, so it is wrapped in a std::string to compare its characters
        // and not its address.
        if (std::string(c.verb) == "GET") {
            // The pairs are compared still encoded, and the body must be empty. For a POST it is
            // the other way round: nothing may slip into the query.
            EXPECT_EQ(seen.query, c.sent) << c.method;
            EXPECT_EQ(seen.body, "");
        } else {
            EXPECT_EQ(seen.body, c.sent) << c.method;
            EXPECT_EQ(seen.query, "");
        }
    }
}

// stop() has no value to hand back, yet a 200 with an empty body is an error, because empty text
// is not JSON. The first test shows that "{}" is enough.
TEST(Operations, NothingToGiveStillNeedsAJsonAnswer) {
    LoopbackServer server;
    server.answer("POST", "/xrpc/ai.velmora.agent.stopRun", 200, "");
    const api::Client client(login_for(server.url()));
    const auto stopped = client.stop("r1");
    ASSERT_FALSE(stopped);
    // Only the start of the message is fixed here, so the detail after the colon may vary.
    EXPECT_TRUE(stopped.error().text().starts_with("Failed to read JSON: "));
}

// The answer's did must equal the login's did exactly, letter case included. A login with an empty
// did accepts whichever account answers, but an empty did in the answer is refused in both cases.
TEST(Operations, SessionMustBeTheSignedInAccount) {
    LoopbackServer server;
    struct Case {
        const char* login_did;
        const char* answer;
        bool ok;
    };
    const Case cases[] = {
        {"did:plc:me", R"({"did":"did:plc:me","handle":"me"})", true},
        {"did:plc:me", R"({"did":"did:plc:other","handle":"me"})", false},
        {"did:plc:me", R"({"did":"DID:PLC:ME","handle":"me"})", false},
        {"", R"({"did":"did:plc:other","handle":"me"})", true},
        {"", R"({"did":"","handle":"me"})", false},
        {"did:plc:me", R"({"did":"","handle":"me"})", false},
    };
    for (const auto& c : cases) {
        server.answer("GET", "/xrpc/ai.velmora.session.get", 200, c.answer);
        // The did belongs to the login, so each row needs its own client.
        const auto session = api::Client(login_for(server.url(), c.login_did)).session();
        EXPECT_EQ(bool(session), c.ok) << c.login_did << " " << c.answer;
        // The second condition keeps error() from being read when a row succeeds against
        // expectation; the check above has already recorded that failure.
        if (!c.ok && !session) {
            EXPECT_EQ(session.error().full_text(), "The account didn’t match. Sign in again.");
            // The text asks the user to sign in again, but the error is not of the kind
            // api::Refused, so code that tests for that kind won't catch a mismatch.
            EXPECT_FALSE(session.error().is<api::Refused>());
        }
    }
    // A missing did fails while the record is being read, so it gives the reader's message and not
    // the one about the account that an empty did gives.
    server.answer("GET", "/xrpc/ai.velmora.session.get", 200, R"({"handle":"me"})");
    const auto missing = api::Client(login_for(server.url())).session();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full_text(), "missing field `did`");
}

// Reading a list is strict: one record that can't be read fails the whole call. Contrast this with
// the routines test below, where such a record is skipped.
TEST(Operations, ListMembersMustBeListsOfRecords) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    struct Case {
        const char* answer;
        std::string failure;  // empty: reads
        std::size_t count;
    };
    // A record may be an object or an array, so the first row counts two. A missing "threads"
    // member is reported as null, and so is a whole answer that is an array, because neither has
    // such a member to find.
    const Case cases[] = {
        {R"({"threads":[{"rkey":"t1"},["x","t2"]]})", "", 2},
        {"{}", "invalid type: null, expected a sequence", 0},
        {R"({"threads":{}})", "invalid type: map, expected a sequence", 0},
        {R"({"threads":[{"rkey":"t1"},{"name":"no key"}]})", "missing field `rkey`", 0},
        {"[]", "invalid type: null, expected a sequence", 0},
    };
    for (const auto& c : cases) {
        server.answer("GET", "/xrpc/ai.velmora.thread.list", 200, c.answer);
        const auto threads = client.threads("a1");
        if (c.failure.empty()) {
            ASSERT_TRUE(threads) << threads.error();
            EXPECT_EQ(threads->size(), c.count);
        } else {
            ASSERT_FALSE(threads) << c.answer;
            EXPECT_EQ(threads.error().full_text(), c.failure) << c.answer;
        }
    }
}

// The agent passed to approvals() is what each record ends up with. It replaces the "zzz" sent for
// u1 and fills the gap in u2.
TEST(Operations, ApprovalsCarryTheAgentTheyWereListedFor) {
    LoopbackServer server;
    server.answer("GET", "/xrpc/ai.velmora.approval.list", 200,
                  R"({"approvals":[{"uri":"u1","agent":"zzz"},{"uri":"u2"}]})");
    const auto approvals = api::Client(login_for(server.url())).approvals("agent-a");
    ASSERT_TRUE(approvals) << approvals.error();
    // The size is asserted first because the indexing below would otherwise run past the end of a
    // short list.
    ASSERT_EQ(approvals->size(), 2u);
    EXPECT_EQ((*approvals)[0].uri, "u1");
    EXPECT_EQ((*approvals)[0].agent, "agent-a");
    EXPECT_EQ((*approvals)[1].agent, "agent-a");
}

// This list is read leniently: an answer of the wrong shape gives an empty list, and a record that
// can't be read is dropped without harming its neighbours.
TEST(Operations, RoutinesKeepTheReadableOnesWithATrigger) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    // A null pointer leaves the trigger key out, while the text "null" writes a JSON null. For
    // example, with("r3", "0") gives {"rkey":"r3","value":{"name":"n","trigger":0}}.
    const auto with = [](const char* rkey, const char* trigger) {
        return std::string(R"({"rkey":")") + rkey + R"(","value":{"name":"n")" +
               (trigger ? std::string(R"(,"trigger":)") + trigger : "") + "}}";
    };
    struct Case {
        std::string answer;
        std::vector<std::string> rkeys;
    };
    // Only an absent or null trigger drops a routine; false, 0 and {} all count as triggers. In
    // the last row the middle record goes because it has no rkey, and r1 and r3 stay in order.
    const Case cases[] = {
        {"{}", {}},
        {R"({"machines":null})", {}},
        {R"({"machines":{"a":1}})", {}},
        {"[1,2]", {}},
        {R"({"machines":[)" + with("r1", "null") + "," + with("r2", nullptr) + "," +
             with("r3", "false") + "]}",
         {"r3"}},
        {R"({"machines":[)" + with("r1", "{}") + R"(,{"value":{"trigger":1}},)" + with("r3", "0") +
             "]}",
         {"r1", "r3"}},
    };
    for (const auto& c : cases) {
        server.answer("GET", "/xrpc/ai.velmora.routines.list", 200, c.answer);
        const auto routines = client.routines("a1");
        ASSERT_TRUE(routines) << c.answer << ": " << routines.error();
        std::vector<std::string> rkeys;
        for (const auto& routine : *routines) rkeys.push_back(routine.rkey);
        EXPECT_EQ(rkeys, c.rkeys) << c.answer;
    }
    // The leniency covers the body only. With status 200 this same "{}" is an empty list, but with
    // 500 the call fails.
    server.answer("GET", "/xrpc/ai.velmora.routines.list", 500, "{}");
    EXPECT_FALSE(client.routines("a1"));
}

// Just the exact words "auto" and "allow" change the mode. Another case, a wrong type, a missing
// member or an answer that isn't an object falls back to Ask, and the call still succeeds.
TEST(Operations, PermissionsReadTheApprovalWord) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    struct Case {
        const char* answer;
        state::Permissions mode;
    };
    const Case cases[] = {
        {"{}", state::Permissions::Ask},
        {R"({"approval":null})", state::Permissions::Ask},
        {R"({"approval":3})", state::Permissions::Ask},
        {R"({"approval":"Ask"})", state::Permissions::Ask},
        {R"({"approval":"Auto"})", state::Permissions::Ask},
        {R"({"approval":"auto"})", state::Permissions::Auto},
        {R"({"approval":"allow"})", state::Permissions::Allow},
        {"[]", state::Permissions::Ask},
    };
    for (const auto& c : cases) {
        server.answer("GET", "/xrpc/ai.velmora.agent.describe", 200, c.answer);
        const auto mode = client.permissions("a1");
        ASSERT_TRUE(mode) << c.answer;
        EXPECT_EQ(*mode, c.mode) << c.answer;
    }
}

// The session must be "velmora-" followed by 4 to 64 ASCII letters, digits or hyphens, and the
// computer must equal the job's own, letter case included. If either fails, no session is
// returned.
TEST(Operations, KilnDirectionsMustNameTheComputerAndASafeSession) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    // The second member, "studio", is the name that the answers' computer is compared with.
    const api::KilnJob job{"job-1", "studio", "Build", false, false};
    struct Case {
        std::string answer;
        bool ok;
    };
    // This is the longest accepted session, with 64 characters after the prefix. The row that
    // appends a "b" makes 65 and is refused; at the short end ab12 passes and ab1 does not.
    const std::string long_ok = "velmora-" + std::string(64, 'a');
    const Case cases[] = {
        {R"({"computer":"studio","session":"velmora-ab12"})", true},
        {R"({"computer":"studio","session":"velmora-a-Z9"})", true},
        {R"({"computer":"studio","session":")" + long_ok + R"("})", true},
        {R"({"computer":"studio","session":")" + long_ok + R"(b"})", false},
        {R"({"computer":"studio","session":"velmora-ab1"})", false},
        {R"({"computer":"studio","session":"velmora-ab_12"})", false},
        {R"({"computer":"studio","session":"velmora-ab;rm"})", false},
        {R"({"computer":"studio","session":"Velmora-ab12"})", false},
        {R"({"computer":"studio","session":"velmora-abé1"})", false},
        {R"({"session":"velmora-ab12"})", false},
        {R"({"computer":"Studio","session":"velmora-ab12"})", false},
        {R"({"computer":null,"session":"velmora-ab12"})", false},
        {R"({"computer":"studio","session":12})", false},
        {R"({"computer":"studio"})", false},
    };
    for (const auto& c : cases) {
        server.answer("POST", "/xrpc/ai.velmora.thread.openKiln", 200, c.answer);
        const auto session = client.open_kiln("a1", "t1", job);
        EXPECT_EQ(bool(session), c.ok) << c.answer;
        if (session) {
            // The expected session is taken from the answer itself, which shows that it is passed
            // on unchanged.
            EXPECT_EQ(*session, api::Json::parse(c.answer)["session"].get<std::string>());
        } else {
            // One message covers each refusal, so it doesn't tell whether the computer or the
            // session was wrong.
            EXPECT_EQ(session.error().full_text(), "Missing or mismatched Kiln directions");
        }
    }
}

// Trimming covers Unicode spaces such as U+00A0 and U+3000 as well as ASCII white space, and
// leaves the space between words alone. If nothing remains, the result is an error and not an
// empty string.
TEST(Operations, TranscriptionIsTheTrimmedText) {
    LoopbackServer server;
    const api::Client client(login_for(server.url()));
    struct Case {
        const char* answer;
        // No value means that the call must fail with the message about no speech, which also
        // stands for a text that is missing or not a string.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {R"({"text":"  hello\n"})", "hello"},
        {R"({"text":"\u00a0two words\u3000"})", "two words"},
        {R"({"text":"   \n\t"})", std::nullopt},
        {R"({"text":""})", std::nullopt},
        {R"({"text":7})", std::nullopt},
        {"{}", std::nullopt},
    };
    // The result comes from the canned answer, so these bytes need not be real audio; how audio is
    // encoded is checked in the first test.
    const std::vector<std::uint8_t> wav(100, 1);
    for (const auto& c : cases) {
        server.answer("POST", "/xrpc/ai.velmora.voice.transcribe", 200, c.answer);
        const auto text = client.transcribe("a1", wav, 1);
        if (c.text) {
            ASSERT_TRUE(text) << c.answer;
            EXPECT_EQ(*text, *c.text);
        } else {
            ASSERT_FALSE(text) << c.answer;
            EXPECT_EQ(text.error().full_text(), "No speech came through. Try again.");
        }
    }
}

}  // namespace
