/*
 * Checks how the pane turns approval responses into requests, using a loopback HTTP server with
 * canned replies. One test feeds notification responses to the pane and compares the request body
 * with the page, agent and thread left behind; the other calls the pane's answer method directly
 * and varies the server's reply. Both put the approval back in the pane's list before each case,
 * because an answered approval does not stay there. Requests go out asynchronously, so the
 * server's record is read only after run_until_parked.
 */
#include "support/loopback_server.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

constexpr const char* kUri = "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/3kzq";

// Shares kUri with the api::Approval the tests build by hand, but has no agent field; the tests
// set the agent themselves.
api::Json approval_json() {
    return {{"uri", kUri},   {"thread", "3kzthread"},     {"question", "Delete build/?"},
            {"sub", "bash"}, {"details", "rm -rf build"}, {"alwaysLabel", "Always allow rm"}};
}

TEST_F(PaneWindowTest, ANotificationResponseAnswersOrOpensOnlyTheApprovalsThePaneLists) {
    testing_support::LoopbackServer service;
    service.answer("POST", "/xrpc/ai.velmora.approval.answer", 200, "{}");
    service.answer("GET", "/xrpc/ai.velmora.approval.list", 200,
                   api::Json{{"approvals", {approval_json()}}}.dump());
    give_client(api::Login{service.url(), kDid, "t", "dev.velmora.test", ""});
    api::Approval approval;
    approval.uri = kUri;
    approval.thread = "3kzthread";
    approval.agent = "atlas";
    ui::Window& shown = open();
    // Read from the pane because an identifier counts only when it is this prefix followed by a
    // listed uri.
    const std::string prefix = read().inbox.prefix;

    struct Case {
        std::string identifier;
        std::optional<std::string> action;
        std::optional<std::pair<bool, bool>> answer;  // (approved, always) sent
        bool opens;                                   // the approval's thread comes forward
    };
    // Known buttons give an (approved, always) pair, so "always" is {true, true}. No action, or an
    // unknown one such as "later", opens the thread instead. A foreign prefix, a missing prefix, a
    // trailing "x" or a missing uri does neither.
    const Case cases[] = {
        {prefix + kUri, "deny", std::pair{false, false}, false},
        {prefix + kUri, "allow", std::pair{true, false}, false},
        {prefix + kUri, "always", std::pair{true, true}, false},
        {prefix + kUri, std::nullopt, std::nullopt, true},
        {prefix + kUri, "later", std::nullopt, true},
        {"0b3f7c52-94d5-4e0e-8f43-0dc7d6b1a1e2:" + std::string(kUri), "deny", std::nullopt, false},
        {kUri, std::nullopt, std::nullopt, false},
        {prefix + kUri + "x", "allow", std::nullopt, false},
        {prefix, "allow", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.identifier + " " + c.action.value_or("-");
        // The pane starts on another agent and page than the approval's, with no thread, so
        // opening it shows up in all three fields and doing nothing leaves all three as set here.
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            p.agents = {"atlas", "juniper"};
            p.agent = "juniper";
            p.thread.reset();
            p.page = View::Inbox;
            p.inbox.approvals = {approval};
            p.inbox.answers.clear();
        });
        // Starts inactive, so an active window afterwards can only come from handling the
        // response.
        shown.set_active(false);
        service.forget_requests();
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.notification_response({c.identifier, c.action}, shown, pcx);
        });
        cx.run_until_parked();

        std::vector<api::Json> answers;
        // Filtered by path, since list refreshes may reach the same server.
        for (const auto& request : service.requests())
            if (request.path == "/xrpc/ai.velmora.approval.answer")
                answers.push_back(api::Json::parse(request.body));
        if (c.answer) {
            ASSERT_EQ(answers.size(), 1u) << name;
            EXPECT_EQ(answers[0]["agent"], "atlas") << name;
            EXPECT_EQ(answers[0]["request"], kUri) << name;
            EXPECT_EQ(answers[0]["approved"], c.answer->first) << name;
            // A request that leaves "always" out counts as false.
            EXPECT_EQ(answers[0].value("always", false), c.answer->second) << name;
        } else {
            EXPECT_TRUE(answers.empty()) << name;
        }
        EXPECT_EQ(read().page, c.opens ? View::Threads : View::Inbox) << name;
        EXPECT_EQ(read().agent, c.opens ? "atlas" : "juniper") << name;
        EXPECT_EQ(read().thread, c.opens ? std::optional<std::string>("3kzthread") : std::nullopt)
            << name;
        EXPECT_EQ(shown.is_active(), c.opens) << name;
    }
    // The server is local to this test while the pane belongs to the fixture, so the client has to
    // go before the server does.
    drop_client();
}

TEST_F(PaneTest, AnAnswerIsSentOnceAndAFailureStaysOnItsApproval) {
    testing_support::LoopbackServer service;
    service.answer("GET", "/xrpc/ai.velmora.approval.list", 200,
                   api::Json{{"approvals", {approval_json()}}}.dump());
    give_client(api::Login{service.url(), kDid, "t", "dev.velmora.test", ""});
    api::Approval approval;
    approval.uri = kUri;
    approval.agent = "atlas";
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error;  // none: answered
    };
    // A 409 NotWaiting counts as answered, just like a 200. The 400's message is shown as a
    // sentence, "that request is closed" becoming "That request is closed.", while the 500's
    // "boom" is replaced by a general text.
    const Case cases[] = {
        {200, "{}", std::nullopt},
        {409, R"({"error":"NotWaiting","message":"gone"})", std::nullopt},
        {400, R"({"error":"InvalidRequest","message":"that request is closed"})",
         "That request is closed."},
        {500, R"({"error":"Internal","message":"boom"})",
         "Couldn’t confirm your answer. Try again."},
    };
    for (const Case& c : cases) {
        service.answer("POST", "/xrpc/ai.velmora.approval.answer", c.status, c.body);
        service.forget_requests();
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.agents = {"atlas"};
            p.inbox.approvals = {approval};
            p.inbox.answers.clear();
            // Marks the approval Pending before any task runs; that entry is what makes the second
            // call below send nothing.
            p.answer(approval, false, false, pcx);
            EXPECT_TRUE(std::holds_alternative<inbox::Pending>(p.inbox.answers.at(kUri)));
            p.answer(approval, false, false, pcx);  // a second click while it is on its way
        });
        cx.run_until_parked();
        std::size_t sent = 0;
        for (const auto& request : service.requests())
            sent += request.path == "/xrpc/ai.velmora.approval.answer";
        EXPECT_EQ(sent, 1u) << c.status;
        EXPECT_EQ(read().inbox.error(kUri), c.error) << c.status;
        // A failure keeps its entry so the error can be shown on the approval; success removes it.
        EXPECT_EQ(read().inbox.answers.count(kUri), c.error ? 1u : 0u) << c.status;
    }
    drop_client();
}

}  // namespace
}  // namespace pane_test
