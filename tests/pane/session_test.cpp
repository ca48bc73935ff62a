/*
 * Exercises loading a session and signing in through the browser, over real local HTTP but with
 * the waits on a test clock. Loading asks at once and, while the service can't be reached, again
 * after growing waits; another kind of failure ends it with a notice, and success leaves the pane
 * as a signed-in event. Signing in fetches a link, opens it and polls until it is approved, turned
 * down or out of time, and approval leads straight into loading the session. Where timing matters,
 * the clock is stopped 1 ms before a step and then moved over it.
 */
#include "pane_fixture.h"
#include "preferences/preferences.h"
#include "support/loopback_server.h"

#include <thread>

using namespace std::chrono_literals;

namespace pane_test {
namespace {

// Shared by two endings: the service reports the link as expired, or the time runs out while the
// polls still say "pending".
constexpr const char* kTimedOut = "That link timed out. Sign in again when you're ready.";

// Each faulted request uses up one fault, so the drop in this number counts the attempts that
// reached the service. -1 stands for no answer or an unknown key and can't be mistaken for a
// used-up fault, which is 0.
int faults_left(const std::string& url, const char* key) {
    httplib::Client http(url);
    auto got = http.Get("/dev/faults");
    if (!got) return -1;
    return api::Json::parse(got->body).value(key, -1);
}

TEST_F(PaneTest, TheSessionArrivesAsASignedInEvent) {
    start_service();
    give_client();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // Set so that the check below can tell that load_session() clears an old notice at once,
        // before any answer is handled.
        p.notice = "an earlier failure";
        p.load_session(c);
    });
    EXPECT_TRUE(read().connecting);
    EXPECT_FALSE(read().notice);
    cx.run_until_parked();
    const auto sessions = signed_in();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].session.agents, (std::vector<std::string>{"atlas", "juniper", "quill"}));
    // Connecting lasts until the root view applies the session.
    EXPECT_TRUE(read().connecting);
}

TEST_F(PaneTest, AnUnreachableServiceIsAskedAgainAfterGrowingWaits) {
    start_service();
    // Seven failures, so the eighth attempt is the first to succeed: one made at once and seven
    // after the waits below.
    faults({{"unavailable", 7}, {"only", "session.get"}});
    give_client();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_session(c); });
    cx.run_until_parked();
    EXPECT_EQ(faults_left(url(), "unavailable"), 6);
    EXPECT_TRUE(read().offline);
    EXPECT_TRUE(read().connecting);
    EXPECT_FALSE(read().notice);

    // Attempt n+1 comes `wait` after attempt n, never earlier.
    const std::chrono::seconds waits[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
    // One fault went to the immediate attempt. The waits double up to 16 s and then stay at 30 s;
    // six of them bring the count to 0, and the attempt after the seventh succeeds, which is why
    // `left` is held at 0.
    int left = 6;
    for (auto wait : waits) {
        // Checking 1 ms early shows that the attempt doesn't come too soon, and the last
        // millisecond that it doesn't come late.
        cx.advance_clock(wait - 1ms);
        EXPECT_EQ(faults_left(url(), "unavailable"), left) << wait.count();
        cx.advance_clock(1ms);
        left = std::max(left - 1, 0);
        EXPECT_EQ(faults_left(url(), "unavailable"), left) << wait.count();
    }
    ASSERT_EQ(signed_in().size(), 1u);
}

TEST_F(PaneTest, AServiceThatComesBackIsReachedAtTheNextAttempt) {
    start_service();
    // Started first so that the URL and port are known, then stopped so that nothing answers
    // there.
    stop_service();
    give_client();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_session(c); });
    cx.run_until_parked();
    cx.advance_clock(1s);  // second attempt, still down
    EXPECT_TRUE(read().offline);
    EXPECT_TRUE(read().connecting);
    EXPECT_TRUE(signed_in().empty());

    start_service();  // the same port again
    // The second attempt failed at 1 s, so the third is due 2 s after it, not at once when the
    // service returns.
    cx.advance_clock(2s - 1ms);
    EXPECT_TRUE(signed_in().empty());
    cx.advance_clock(1ms);
    EXPECT_EQ(signed_in().size(), 1u);
}

TEST_F(PaneTest, SigningOutEndsTheSessionLoopWithoutALateSession) {
    start_service();
    stop_service();
    give_client();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_session(c); });
    cx.run_until_parked();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    start_service();
    give_client();  // a new sign-in: the old loop must not answer for it
    // Far beyond the longest wait of 30 s, so a loop that survived would have asked by now.
    // Nothing loads a session for the new client, so one arriving could only come from the old
    // loop.
    cx.advance_clock(5min);
    EXPECT_TRUE(signed_in().empty());
}

TEST_F(PaneTest, AFailedSessionOtherThanOfflineEndsTheLoopWithTheNotice) {
    start_service();
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        // A working key with a DID that isn't its own: the service answers, but for a different
        // account.
        p.client.emplace(api::Login{url(), "did:plc:someone-else", kKey, "", ""});
        p.load_session(c);
    });
    cx.run_until_parked();
    EXPECT_FALSE(read().connecting);
    EXPECT_EQ(read().notice, "The account didn’t match. Sign in again.");
    // Long enough for several more attempts if the loop treated this failure like an unreachable
    // service.
    cx.advance_clock(5min);
    EXPECT_TRUE(signed_in().empty());
}

TEST_F(PaneTest, TheEarlyLoadFetchesTheRememberedThreadAlongsideTheSession) {
    start_service();
    struct Case {
        const char* name;
        api::Json launch;
        bool loads;
    };
    // Only an entry under this account's DID with both agent and thread as text is used. The other
    // rows show that a foreign, incomplete or wrongly typed preference is passed over without an
    // early load.
    const Case cases[] = {
        {"this account", {{kDid, {{"agent", "atlas"}, {"thread", "3kzatlas0002"}}}}, true},
        {"another account",
         {{"did:plc:other", {{"agent", "atlas"}, {"thread", "3kzatlas0002"}}}},
         false},
        {"not an object", api::Json::array({"atlas"}), false},
        {"no thread", {{kDid, {{"agent", "atlas"}}}}, false},
        {"thread not text", {{kDid, {{"agent", "atlas"}, {"thread", 7}}}}, false},
    };
    for (const auto& c : cases) {
        preferences::set("launch", c.launch);
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            // Signing out first, so that what an earlier row loaded can't count for this one. The
            // preference is already stored by then, since load_session() acts on it.
            p.sign_out(pcx);
            p.client.emplace(api::Login{url(), kDid, kKey, "", ""});
            p.load_session(pcx);
        });
        cx.run_until_parked();
        const Velmora& p = read();
        // Comparing with `loads` checks both directions: the caches are filled in the first row
        // and stay untouched in the others.
        EXPECT_EQ(p.early_agent == std::optional<std::string>("atlas"), c.loads) << c.name;
        EXPECT_EQ(p.threads_cache.count("atlas") == 1, c.loads) << c.name;
        EXPECT_EQ(p.turns_cache.count({"atlas", "3kzatlas0002"}) == 1, c.loads) << c.name;
    }
}

TEST_F(PaneTest, AnEarlyListAfterTheSessionWasAppliedIsDropped) {
    start_service();
    preferences::set("launch", {{kDid, {{"agent", "atlas"}, {"thread", "3kzatlas0002"}}}});
    // A turn that the service doesn't have, so any overwrite by the late answer would show.
    const std::vector<api::Turn> kept = {api::Turn{api::Turn::You{"mine", {}, {}, 0}}};
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.client.emplace(api::Login{url(), kDid, kKey, "", ""});
        p.turns_cache[{"atlas", "3kzatlas0002"}] = kept;
        p.load_session(c);
        // Set in the same update as the load, so none of its answers can have been handled before
        // the session counts as applied.
        p.signed_in = true;  // applied before the early answers land
    });
    cx.run_until_parked();
    EXPECT_FALSE(read().early_agent);
    EXPECT_FALSE(read().threads_cache.count("atlas"));
    EXPECT_EQ(read().turns_cache.at({"atlas", "3kzatlas0002"}), kept);
}

// Device sign-in against the stand-in service: the link opens, a poll every 2 s, and each way
// the attempt can end.
TEST_F(PaneTest, DeviceSignInEndsAsTheServiceDecides) {
    struct Case {
        const char* name;
        devservice::SignInRules rules;
        std::optional<SignIn> ends;  // none: signed in
    };
    // With auto_approve_after at 1 the first poll already brings the decision, which `deny` turns
    // into a refusal. `brief` leaves the sign-in undecided and only shortens the life of the link
    // to 5 s.
    devservice::SignInRules approve, deny, expire, brief;
    approve.auto_approve_after = 1;
    deny.auto_approve_after = 1;
    deny.deny = true;
    expire.expire = true;
    brief.expires_in = 5;
    const Case cases[] = {
        {"approved", approve, std::nullopt},
        {"denied", deny, SignIn{SignIn::Message{"The sign-in was turned down in the browser."}}},
        {"expired", expire, SignIn{SignIn::Message{kTimedOut}}},
        {"link runs out", brief, SignIn{SignIn::Message{kTimedOut}}},
    };
    for (const auto& c : cases) {
        devservice::Options options;
        options.sign_in = c.rules;
        fresh_service(options);
        with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.start_sign_in(pcx); });
        // Starting is set by the call itself; the link and the Waiting state need the service's
        // answer.
        EXPECT_EQ(read().sign_in, SignIn{SignIn::Starting{}}) << c.name;
        cx.run_until_parked();
        ASSERT_TRUE(std::holds_alternative<SignIn::Waiting>(read().sign_in.now)) << c.name;
        const auto& start = std::get<SignIn::Waiting>(read().sign_in.now).start;
        EXPECT_EQ(cx.test_services().opened_urls.back(), start.url) << c.name;
        EXPECT_EQ(start.url.rfind(url() + "/", 0), 0u) << c.name;

        cx.advance_clock(2s - 1ms);  // no poll yet
        EXPECT_TRUE(std::holds_alternative<SignIn::Waiting>(read().sign_in.now)) << c.name;
        cx.advance_clock(1ms);
        // Only the "link runs out" row needs more time: 2 s have passed, and 4 more make 6, beyond
        // its 5 s.
        if (c.rules.expires_in < 600) cx.advance_clock(4s);
        if (c.ends) {
            EXPECT_EQ(read().sign_in, *c.ends) << c.name;
            EXPECT_FALSE(read().client) << c.name;
        } else {
            EXPECT_EQ(read().sign_in, SignIn{SignIn::Idle{}}) << c.name;
            ASSERT_TRUE(read().client) << c.name;
            EXPECT_EQ(read().client->login().did, kDid) << c.name;
            EXPECT_EQ(signed_in().size(), 1u) << c.name;  // the session load followed
        }
    }
}

// A start answer of our own: the expiry missing or unusable, and polls that stay pending.
TEST(PaneSignIn, WithoutAUsableExpiryTheLinkLastsTenMinutes) {
    // Missing, negative and absurdly large. Each is a raw piece of JSON, with its leading comma,
    // spliced in before the closing brace of the answer.
    const char* expiries[] = {"", R"(,"expiresIn":-5)", R"(,"expiresIn":1e300)"};
    for (const char* expiry : expiries) {
        testing_support::TempDir home;
        testing_support::ScopedEnv env;
        // Points HOME at a temporary directory and removes the variable that could override it, so
        // the pane doesn't use the files of whoever runs the test.
        env.set("HOME", home.path().string()).unset("XDG_CONFIG_HOME");
        testing_support::LoopbackServer server;
        server.answer("POST", "/oauth/login/start", 200,
                      R"({"url":")" + server.url() +
                          R"(/device?code=AB","login":"l1","secret":"s1","code":"AB")" + expiry +
                          "}");
        server.answer("POST", "/oauth/login/poll", 200, R"({"status":"pending"})");
        ui::TestAppContext cx;
        auto pane =
            cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
        pane.update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
            p.base_url = server.url();
            p.start_sign_in(c);
            p.start_sign_in(c);  // pressed again while starting: nothing more
        });
        cx.run_until_parked();
        pane.update(cx, [](Velmora& p, ui::Context<Velmora>& c) { p.start_sign_in(c); });
        // Still waiting at 599 s and timed out at 601 s, which puts the limit at ten minutes. The
        // third press, made while waiting, must not have started the time or the sign-in again.
        cx.advance_clock(599s);
        EXPECT_TRUE(std::holds_alternative<SignIn::Waiting>(pane.read(cx).sign_in.now)) << expiry;
        cx.advance_clock(2s);
        EXPECT_EQ(pane.read(cx).sign_in, SignIn{SignIn::Message{kTimedOut}}) << expiry;
        std::size_t starts = 0, polls = 0;
        for (const auto& r : server.requests()) {
            // The comparisons add 1 or 0, so each request is counted under its path.
            starts += r.path == "/oauth/login/start";
            polls += r.path == "/oauth/login/poll";
        }
        EXPECT_EQ(starts, 1u) << expiry;
        // One poll every 2 s over 600 s makes 300. A second poll loop from the extra presses would
        // push the number up.
        EXPECT_EQ(polls, 300u) << expiry;
    }
}

TEST_F(PaneTest, SigningOutStopsTheSignInPoll) {
    start_service();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.start_sign_in(c); });
    cx.run_until_parked();
    cx.advance_clock(4s);
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    std::this_thread::sleep_for(200ms);  // the service logs a request after answering it
    const std::size_t polls = requests("/oauth/login/poll");
    // Time for 15 more polls at one every 2 s, so a loop left running would change the count.
    cx.advance_clock(30s);
    EXPECT_EQ(requests("/oauth/login/poll"), polls);
    EXPECT_EQ(read().sign_in, SignIn{SignIn::Idle{}});
}

}  // namespace
}  // namespace pane_test
