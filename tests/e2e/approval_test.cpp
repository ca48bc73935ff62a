// An approval of an agent that asks first, answered from the system notification's button.
#include <algorithm>

#include "e2e/session.h"

namespace e2e {
namespace {

constexpr const char* kFixtureApproval =
    "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/3kzapproval1";

TEST_F(EndToEnd, AnApprovalAllowedFromItsNotificationLetsTheRunFinish) {
    // The fixture's own waiting approval is answered elsewhere first, so the Inbox starts empty.
    const Json answered =
        service.call_post("ai.velmora.approval.answer",
                          {{"agent", "atlas"}, {"request", kFixtureApproval}, {"approved", false}});
    ASSERT_TRUE(answered.is_object()) << answered.dump();

    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.approval.list 200") > 0; }));
    const Rect window = program.bounds();
    const Picture rail_empty = settled(program, Layout::inbox_button(window));

    // Atlas, the first agent, asks before it pushes.
    const std::string text = unique_text("Push the branch");
    ASSERT_TRUE(program.keys("ctrl+n"));
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.keys("Return"));

    auto& daemon = seat.notifications();
    std::vector<std::string> posted;
    ASSERT_TRUE(eventually([&] { return !(posted = daemon.calls_of("Notify")).empty(); }))
        << "no notification was posted: " << program.shot("no-notification");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("\"Allow Atlas to run git push origin HEAD?\""), std::string::npos)
        << posted[0];
    EXPECT_NE(posted[0].find("\"allow\", \"Allow\""), std::string::npos) << posted[0];
    // While it waits, the rail's Inbox shows its count.
    EXPECT_TRUE(eventually([&] {
        return program.picture().crop(Layout::inbox_button(window)).difference(rail_empty) > 0;
    })) << program.shot("no-badge");

    std::string thread;
    for (const Json& m : service.received())
        if (m["text"] == text) thread = m["thread"];
    ASSERT_FALSE(thread.empty());
    EXPECT_NE(service.items("atlas", thread).back()["kind"], "reply") << "it ran without asking";

    // The daemon numbers notifications from 1: this is the first.
    const size_t answers = service.count("POST /xrpc/ai.velmora.approval.answer 200");
    daemon.emit_action(1, "allow");
    ASSERT_TRUE(eventually([&] {
        return service.count("POST /xrpc/ai.velmora.approval.answer 200") > answers;
    })) << "the notification's Allow reached no answer";
    ASSERT_TRUE(eventually([&] {
        const auto items = service.items("atlas", thread);
        return !items.empty() && items.back()["kind"] == "reply";
    })) << "the run never finished";

    // Nothing waits any more: at the service, in the notifications and on the rail.
    EXPECT_TRUE(
        service.call("ai.velmora.approval.list", {{"agent", "atlas"}})["approvals"].empty());
    EXPECT_TRUE(eventually([&] { return !daemon.calls_of("CloseNotification").empty(); }));
    EXPECT_EQ(daemon.calls_of("CloseNotification"),
              std::vector<std::string>{"CloseNotification 1"});
    EXPECT_TRUE(eventually([&] {
        return program.picture().crop(Layout::inbox_button(window)).difference(rail_empty) == 0;
    })) << "the Inbox still counts something: "
        << program.shot("badge-left");
    const auto items = service.items("atlas", thread);
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [&](const Json& i) { return i["kind"] == "you"; }),
              1);
}

}  // namespace
}  // namespace e2e
