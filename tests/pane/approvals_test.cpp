// Refreshing the approvals: what is listed, and which system notifications come and go.
#include <mutex>

#include "support/loopback_server.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// approval_json() puts this in front of each key, and listed() cuts the same length off again, so
// expectations can say "a1" where the pane holds the full uri.
const std::string kBase = "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/";

// Without `always` the alwaysLabel member is absent, not empty. With it the label carries the key,
// "Always allow j2", so a notification that copied the label could be told from one using fixed
// words.
api::Json approval_json(const std::string& key, bool always) {
    api::Json j = {{"uri", kBase + key}, {"question", "Run " + key + "?"}, {"sub", key + " sub"}};
    if (always) j["alwaysLabel"] = "Always allow " + key;
    return j;
}

// A service whose agents list what the test puts in `lists` (by agent); an agent named in
// `failing` answers 500.
class ApprovalsTest : public PaneTest {
protected:
    void SetUp() override {
        service.on(
            "GET", "/xrpc/ai.velmora.approval.list",
            [this](const httplib::Request& request, httplib::Response& response) {
                // The handler may run on a thread of the server while the test replaces a list
                // through list(), hence the mutex.
                std::lock_guard guard(lock);
                const std::string agent = request.get_param_value("agent");
                if (failing == agent) {
                    response.status = 500;
                    response.set_content(R"({"error":"Internal","message":"boom"})",
                                         "application/json");
                    return;
                }
                // Made an array up front: an agent without approvals then answers [], where a
                // default-made Json would be written as null.
                api::Json list = api::Json::array();
                for (const auto& j : lists[agent]) list.push_back(j);
                response.set_content(api::Json{{"approvals", list}}.dump(), "application/json");
            });
        give_client(api::Login{service.url(), kDid, "t", "dev.velmora.test", ""});
        with_pane([](Velmora& p, ui::Context<Velmora>&) { p.agents = {"atlas", "juniper"}; });
    }
    void TearDown() override { drop_client(); }

    void list(const std::string& agent, std::vector<api::Json> approvals) {
        std::lock_guard guard(lock);
        lists[agent] = std::move(approvals);
    }
    // The answers arrive after refresh_approvals() has returned; running until parked lets them
    // reach the inbox before a test looks.
    void refresh() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_approvals(c); });
        cx.run_until_parked();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> uris;
        for (const auto& a : read().inbox.approvals) uris.push_back(a.uri.substr(kBase.size()));
        return uris;
    }
    // The record adds up over a test until forget() is called, so the ids of earlier refreshes are
    // in it too.
    std::vector<std::string> posted() {
        std::vector<std::string> ids;
        for (const auto& n : cx.notifications().posted()) ids.push_back(n.identifier);
        return ids;
    }
    // Uses the prefix of the moment. After dismiss_approvals() it no longer gives the ids of
    // earlier notifications, so a test that needs those keeps the old prefix.
    std::string id(const std::string& key) { return read().inbox.prefix + kBase + key; }

    testing_support::LoopbackServer service;
    std::mutex lock;
    std::map<std::string, std::vector<api::Json>> lists;
    std::string failing;
};

TEST_F(ApprovalsTest, OnlyApprovalsArrivingAfterTheFirstRefreshAreAnnounced) {
    list("atlas", {approval_json("a1", true), approval_json("a2", false)});
    list("juniper", {approval_json("j1", false)});
    refresh();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "a2", "j1"}));
    EXPECT_TRUE(cx.notifications().posted().empty());

    // juniper is filled first this time, yet a3 of atlas is still expected ahead of j2: the order
    // is not that in which the lists were set.
    list("juniper", {approval_json("j1", false), approval_json("j2", true)});
    list("atlas",
         {approval_json("a1", true), approval_json("a2", false), approval_json("a3", false)});
    refresh();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "a2", "a3", "j1", "j2"}));
    const auto notes = cx.notifications().posted();
    ASSERT_EQ(notes.size(), 2u);
    // In list order; the fixed "Always allow" label only where the approval offers it.
    EXPECT_EQ(notes[0],
              (platform::Notification{
                  id("a3"), "Run a3?", "a3 sub", {{"allow", "Allow"}, {"deny", "Deny"}}}));
    EXPECT_EQ(notes[1], (platform::Notification{
                            id("j2"),
                            "Run j2?",
                            "j2 sub",
                            {{"allow", "Allow"}, {"deny", "Deny"}, {"always", "Always allow"}}}));
    EXPECT_TRUE(cx.notifications().withdrawn().empty());

    // Gone approvals are withdrawn, down to an empty list.
    list("atlas", {approval_json("a2", false)});
    refresh();
    // a1 was listed by the first refresh and never posted, yet it is withdrawn like a3: withdrawal
    // goes by what left the list, not by what was announced.
    EXPECT_EQ(cx.notifications().withdrawn(), (std::vector<std::string>{id("a1"), id("a3")}));
    list("atlas", {});
    list("juniper", {});
    refresh();
    EXPECT_EQ(listed(), std::vector<std::string>{});
    // Two from before plus a2, j1 and j2 make five; nothing was posted beyond a3 and j2.
    EXPECT_EQ(cx.notifications().withdrawn().size(), 5u);
    EXPECT_EQ(cx.notifications().posted().size(), 2u);
}

TEST_F(ApprovalsTest, AnUnchangedListIsDroppedUnlessThePaneWasOffline) {
    list("atlas", {approval_json("a1", false)});
    refresh();
    const int before = redraws;
    refresh();
    EXPECT_EQ(redraws, before);

    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.offline = true; });
    // The same list again, but dropping it outright would leave the offline flag set; the answer
    // has to clear it and redraw.
    refresh();
    EXPECT_FALSE(read().offline);
    EXPECT_GT(redraws, before);
    EXPECT_TRUE(cx.notifications().posted().empty());
}

TEST_F(ApprovalsTest, OneAgentsFailureLeavesTheInboxAsItWas) {
    list("atlas", {approval_json("a1", false)});
    list("juniper", {approval_json("j1", false)});
    refresh();
    // An answer is keyed by the approval's full uri. Its survival below shows that the failed
    // refresh did not touch this map either.
    with_pane([](Velmora& p, ui::Context<Velmora>&) {
        p.inbox.answers[kBase + "a1"] = inbox::Failed{"Couldn’t confirm your answer. Try again."};
    });

    list("atlas", {approval_json("a2", false)});
    failing = "juniper";
    testing::internal::CaptureStderr();
    refresh();
    const std::string said = testing::internal::GetCapturedStderr();
    // atlas answered with a2, but the answers count together: with juniper at 500 neither half is
    // applied, and a1 stays.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "j1"}));
    EXPECT_EQ(read().inbox.answers.size(), 1u);
    EXPECT_TRUE(cx.notifications().posted().empty());
    EXPECT_EQ(said.rfind("velmora-desktop: approvals: ", 0), 0u) << said;
    EXPECT_NE(said.find("boom"), std::string::npos) << said;
    // A 500 is still an answer, so the service counts as reachable.
    EXPECT_FALSE(read().offline);

    // The next good refresh prunes the failed answer of an approval that went away.
    failing.clear();
    refresh();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a2", "j1"}));
    EXPECT_TRUE(read().inbox.answers.empty());
    // a2 was in the answer of atlas during the failed refresh already. It is announced now because
    // that refresh left no trace of it.
    EXPECT_EQ(posted(), std::vector<std::string>{id("a2")});
}

TEST_F(ApprovalsTest, AnUnreachableServiceSetsThePaneOffline) {
    list("atlas", {approval_json("a1", false)});
    refresh();
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        // Swaps the client in place for one with a closed port, so the request fails without an
        // answer; the last list stays on show.
        p.client.emplace(
            api::Login{"http://127.0.0.1:" + std::to_string(testing_support::closed_port()), kDid,
                       "t", "dev.velmora.test", ""});
    });
    refresh();
    EXPECT_TRUE(read().offline);
    EXPECT_EQ(listed(), std::vector<std::string>{"a1"});
}

TEST_F(ApprovalsTest, DismissingWithdrawsUnderTheOldPrefixAndRenewsIt) {
    list("atlas", {approval_json("a1", false), approval_json("a2", false)});
    refresh();
    const std::string old = read().inbox.prefix;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.dismiss_approvals(c); });
    EXPECT_EQ(cx.notifications().withdrawn(),
              (std::vector<std::string>{old + kBase + "a1", old + kBase + "a2"}));
    EXPECT_NE(read().inbox.prefix, old);
    EXPECT_EQ(read().inbox.prefix.size(), 37u);
    // With this false the next refresh is a silent first one again; the approvals themselves stay
    // listed.
    EXPECT_FALSE(read().inbox.notified);
    EXPECT_EQ(listed().size(), 2u);

    // As at the start, the next refresh lists without announcing.
    list("atlas",
         {approval_json("a1", false), approval_json("a2", false), approval_json("a3", false)});
    refresh();
    EXPECT_TRUE(cx.notifications().posted().empty());

    // Parking does the same, and drops a refresh that was on its way.
    cx.notifications().forget();
    // One update holds the three calls, so no answer can come in between and suspend() meets the
    // first refresh while it is still under way.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.refresh_approvals(c);
        p.suspend(c);
        p.refresh_approvals(c);  // while parked, nothing
    });
    cx.run_until_parked();
    // forget() emptied the record, so three means a1, a2 and a3, withdrawn by parking.
    EXPECT_EQ(cx.notifications().withdrawn().size(), 3u);
    EXPECT_FALSE(read().inbox.notified);
}

TEST_F(ApprovalsTest, ASecondaryPaneRefreshesThroughItsHost) {
    list("atlas", {approval_json("a1", false)});
    refresh();
    // The secondary shares the client and agents, so it has what it needs to ask the service
    // itself; the host handle is what sends its refresh elsewhere.
    auto secondary = cx.new_entity<Velmora>([&](ui::Context<Velmora>& c) {
        Velmora p = Velmora::blank(c);
        p.client = read().client;
        p.agents = read().agents;
        p.host = pane.downgrade();
        return p;
    });
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.peer = secondary; });
    list("atlas", {approval_json("a1", false), approval_json("a2", false)});
    service.forget_requests();
    secondary.update(cx, [](Velmora& p, ui::Context<Velmora>& c) { p.refresh_approvals(c); });
    cx.run_until_parked();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "a2"}));
    // The host asked the service and copied its inbox over.
    EXPECT_EQ(secondary.read(cx).inbox.approvals, read().inbox.approvals);
    EXPECT_EQ(secondary.read(cx).inbox.generation, 0u);
    EXPECT_EQ(service.requests().size(), 2u);  // one per agent
    // Two panes list a2, but it is announced once.
    EXPECT_EQ(posted(), std::vector<std::string>{id("a2")});
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.peer.reset(); });
}

}  // namespace
}  // namespace pane_test
