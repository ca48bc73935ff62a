// The Inbox page and the approval cards it draws.
#include "support/loopback_server.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// ask1 belongs to atlas and carries a thread, details and a standing permission; ask2 belongs to
// juniper and has none of these.
constexpr const char* kAsk = "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/ask1";
constexpr const char* kPlain = "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/ask2";

api::Approval asking() {
    api::Approval a;
    a.uri = kAsk;
    a.thread = "3kzthread";
    a.question = "Delete build/?";
    a.sub = "bash";
    a.details = "rm -rf build";
    a.always_label = "Always allow rm";
    a.agent = "atlas";
    return a;
}

// Leaves thread and always_label unset, so the card must do without the "open" and "always"
// buttons.
api::Approval plain() {
    api::Approval a;
    a.uri = kPlain;
    a.question = "Send the report?";
    a.sub = "mail";
    a.agent = "juniper";
    return a;
}

std::string id(const char* kind, const char* uri) { return std::string(kind) + "-" + uri; }

class InboxPageTest : public PaneWindowTest {
protected:
    void SetUp() override {
        // Each agent lists its own approval, so a refresh after an answer keeps both cards.
        service.on(
            "GET", "/xrpc/ai.velmora.approval.list",
            [](const httplib::Request& request, httplib::Response& response) {
                // Any agent other than atlas gets the plain approval.
                const api::Approval a =
                    request.get_param_value("agent") == "atlas" ? asking() : plain();
                api::Json one = {{"uri", a.uri},
                                 {"question", a.question},
                                 {"sub", a.sub},
                                 {"details", a.details}};
                // Optional fields are left out of the JSON when unset, rather than sent as null or
                // empty.
                if (a.thread) one["thread"] = *a.thread;
                if (a.always_label) one["alwaysLabel"] = *a.always_label;
                response.set_content(api::Json{{"approvals", {one}}}.dump(), "application/json");
            });
        give_client(api::Login{service.url(), kDid, "t", "dev.velmora.test", ""});
        open();
        // Sign-in, agents and approvals are written straight into the pane, so the test doesn't
        // depend on a sign-in flow.
        change([](Velmora& p, ui::Context<Velmora>&) {
            p.signed_in = true;
            p.agents = {"atlas", "juniper"};
            // Only atlas has a label; the other card has to fall back to the bare agent name
            // "juniper".
            p.labels = {{"atlas", "Atlas"}};
            // The chosen agent differs from the one that asks in kAsk, so the tests below can tell
            // whether an answer or an opened thread uses the approval's own agent.
            p.agent = "juniper";
            p.page = View::Inbox;
            p.inbox.approvals = {asking(), plain()};
        });
    }
    // Runs before the members are destroyed, so the client is dropped while the server it talks to
    // still exists.
    void TearDown() override { drop_client(); }

    // Picks the answers out by path, since list requests reach the same server. Each body is
    // parsed as JSON, so a malformed one makes the test fail.
    std::vector<api::Json> answers_sent() {
        std::vector<api::Json> sent;
        for (const auto& request : service.requests())
            if (request.path == "/xrpc/ai.velmora.approval.answer")
                sent.push_back(api::Json::parse(request.body));
        return sent;
    }

    testing_support::LoopbackServer service;
};

TEST_F(InboxPageTest, EachCardNamesItsAgentAndOffersWhatItsApprovalAllows) {
    EXPECT_TRUE(shows("inbox-top"));
    for (const char* text : {"Atlas", "Delete build/?", "rm -rf build", "Always allow rm",
                             "juniper", "Send the report?", "Open thread", "·"}) {
        EXPECT_TRUE(window().has_text(text)) << text;
    }
    for (const char* uri : {kAsk, kPlain}) {
        EXPECT_TRUE(shows(id("allow", uri))) << uri;
        EXPECT_TRUE(shows(id("deny", uri))) << uri;
    }
    // Only the approval that offers a standing permission has its button; only one with a
    // thread can open it.
    EXPECT_TRUE(shows(id("always", kAsk)));
    EXPECT_FALSE(shows(id("always", kPlain)));
    EXPECT_TRUE(shows(id("open", kAsk)));
    EXPECT_FALSE(shows(id("open", kPlain)));
    // In list order, one below the other.
    EXPECT_LT(window().bounds_of(id("allow", kAsk))->origin.y,
              window().bounds_of(id("allow", kPlain))->origin.y);
    EXPECT_FALSE(window().has_text("Nothing waits for you."));

    change([](Velmora& p, ui::Context<Velmora>&) { p.inbox.approvals.clear(); });
    EXPECT_TRUE(window().has_text("Nothing waits for you."));
    EXPECT_FALSE(shows(id("allow", kAsk)));
}

TEST_F(InboxPageTest, TheButtonsAnswerUnlessAnAnswerIsOnItsWayAndAgainAfterAFailure) {
    // With each answer refused the card stays, so all three buttons can be tried on the same
    // approval.
    service.answer("POST", "/xrpc/ai.velmora.approval.answer", 500,
                   R"({"error":"Internal","message":"boom"})");
    struct Case {
        const char* kind;
        bool approved, always;
    };
    // "always" is an approval too: it sends approved as true together with the standing
    // permission.
    for (const Case& c :
         {Case{"allow", true, false}, Case{"deny", false, false}, Case{"always", true, true}}) {
        // Drops the requests of the case before, so that the count of one below is this button's
        // alone.
        service.forget_requests();
        // While an answer is on its way the buttons send nothing.
        change([](Velmora& p, ui::Context<Velmora>&) { p.inbox.answers[kAsk] = inbox::Pending{}; });
        cx.click(window(), id(c.kind, kAsk));
        EXPECT_TRUE(answers_sent().empty()) << c.kind;
        // Takes the Pending away again. From the second case on, that Pending had itself replaced
        // the failure left by the case before.
        change([](Velmora& p, ui::Context<Velmora>&) { p.inbox.answers.erase(kAsk); });
        cx.click(window(), id(c.kind, kAsk));
        draw();
        ASSERT_EQ(answers_sent().size(), 1u) << c.kind;
        const api::Json sent = answers_sent()[0];
        EXPECT_EQ(sent["request"], kAsk) << c.kind;
        EXPECT_EQ(sent["agent"], "atlas") << c.kind;
        EXPECT_EQ(sent["approved"], c.approved) << c.kind;
        // A body without "always" counts as false, so allow and deny may leave the field out.
        EXPECT_EQ(sent.value("always", false), c.always) << c.kind;
        EXPECT_TRUE(window().has_text("Couldn’t confirm your answer. Try again.")) << c.kind;
    }
}

TEST_F(InboxPageTest, OpenThreadShowsTheApprovalsThread) {
    cx.click(window(), id("open", kAsk));
    EXPECT_EQ(read().page, View::Threads);
    // The pane was on juniper, so opening the thread has to switch the agent as well as the page.
    EXPECT_EQ(read().agent, "atlas");
    EXPECT_EQ(read().thread, "3kzthread");
}

}  // namespace
}  // namespace pane_test
