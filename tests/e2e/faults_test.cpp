// Faults: an outage in the middle of a run, and a sign-in that runs out with a draft and a
// queued message.
#include <algorithm>
#include <thread>

#include "e2e/session.h"

namespace e2e {
namespace {

// Runs move on only when they are polled, so an outage holds a run where it is.
class Outage : public EndToEnd {
protected:
    std::vector<std::string> service_options() const override { return {"--per-poll", "1"}; }
};

size_t count_text(const std::vector<Json>& items, const std::string& text) {
    return static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](const Json& i) {
        return i["kind"] == "you" && i["text"] == text;
    }));
}

std::optional<Json> received(const Service& service, const std::string& text) {
    for (const Json& m : service.received())
        if (m["text"] == text) return m;
    return std::nullopt;
}

TEST_F(Outage, ARunGoesOnAfterDroppedConnectionsAnd503s) {
    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
    const Rect window = program.bounds();

    ASSERT_TRUE(program.keys("ctrl+2 ctrl+n"));
    const std::string text = unique_text("Outage");
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.keys("Return"));
    std::optional<Json> message;
    ASSERT_TRUE(eventually([&] { return (message = received(service, text)).has_value(); }));
    const std::string thread = (*message)["thread"];
    // Followed: a few polls have moved the run on, and it is not over.
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.agent.getRun 200") >= 3; }));
    const Picture header = program.picture().crop(Layout::header_end(window));

    const size_t polls = service.count("ai.velmora.agent.getRun 200");
    service.post("/dev/faults", {{"unavailableForMs", 6000}, {"droppedForMs", 6000}});
    // The header says it is trying again while nothing gets through.
    EXPECT_TRUE(eventually(
        [&] {
            return program.picture().crop(Layout::header_end(window)).difference(header) > 0.01;
        },
        6s))
        << "no offline state showed: " << program.shot("outage");
    program.shot("during-outage");
    EXPECT_TRUE(eventually([&] {
        return service.count("ai.velmora.agent.getRun 503") + service.count("getRun dropped") > 0;
    }));

    // Then it goes on by itself: the run ends with its reply, once.
    ASSERT_TRUE(eventually([&] {
        const auto items = service.items("juniper", thread);
        return items.size() == 2 && items.back()["kind"] == "reply";
    })) << "the run never finished: "
        << program.shot("stuck");
    EXPECT_GT(service.count("ai.velmora.agent.getRun 200"), polls);
    EXPECT_TRUE(eventually([&] {
        return program.picture().crop(Layout::header_end(window)).difference(header) == 0;
    })) << "still offline: "
        << program.shot("still-offline");
    EXPECT_EQ(count_text(service.items("juniper", thread), text), 1u);
    EXPECT_EQ((*received(service, text))["taken"], 1);
}

TEST_F(EndToEnd, AnExpiredSignInKeepsTheDraftAndTheQueueButSigningOutDropsThem) {
    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
    const std::string groceries = "3kzjunip0001";

    // Juniper's thread: one message held at the service while a second waits behind it, and a
    // draft in the composer.
    const size_t reads = service.count("thread.getItems 200");
    ASSERT_TRUE(program.keys("ctrl+2"));
    ASSERT_TRUE(eventually([&] { return service.count("thread.getItems 200") > reads; }));
    settled(program, Layout::transcript(program.bounds()));
    // The agent's switch leaves the caret where it was: a click puts it in the composer.
    const auto [field_x, field_y] = Layout::composer_field(program.bounds());
    ASSERT_TRUE(program.click(field_x, field_y));
    service.post("/dev/faults", {{"sendHoldMs", 4000}});
    const std::string held = unique_text("First"), queued = unique_text("Second"),
                      draft = unique_text("Draft");
    ASSERT_TRUE(program.type(held));
    ASSERT_TRUE(program.keys("Return"));
    ASSERT_TRUE(program.type(queued));
    ASSERT_TRUE(program.keys("Return"));
    ASSERT_TRUE(program.type(draft));
    program.shot("before-expiry");

    // The sign-in runs out; the next request (Atlas's thread list) meets it.
    service.post("/dev/expire", Json::object());
    ASSERT_TRUE(program.keys("ctrl+1"));
    ASSERT_TRUE(eventually([&] { return sign_in_button(program).has_value(); }))
        << "the pane never signed out: " << program.shot("not-signed-out");
    program.shot("ran-out");
    service.post("/dev/faults", Json::object());
    // The held message was taken all the same; the queued one never left.
    ASSERT_TRUE(eventually([&] { return received(service, held).has_value(); }));
    EXPECT_FALSE(received(service, queued));

    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(program.keys("ctrl+2"));
    ASSERT_TRUE(program.click(field_x, field_y));
    // The thread's history shows the held message taken, so the queued one goes next.
    ASSERT_TRUE(eventually([&] {
        auto m = received(service, queued);
        return m && (*m)["taken"] == 1;
    })) << "the queued message was lost: "
        << program.shot("queue-lost");
    // The draft is back in the composer: Enter sends it.
    ASSERT_TRUE(eventually([&] {
        const auto items = service.items("juniper", groceries);
        return !items.empty() && items.back()["kind"] == "reply";
    }));
    ASSERT_TRUE(program.keys("Return"));
    ASSERT_TRUE(eventually([&] {
        auto m = received(service, draft);
        return m && (*m)["taken"] == 1;
    })) << "the draft was lost: "
        << program.shot("draft-lost");
    auto items = service.items("juniper", groceries);
    for (const std::string& text : {held, queued, draft})
        EXPECT_EQ(count_text(items, text), 1u) << text;

    // Signing out on purpose drops them: a held message, one queued behind it and a draft.
    ASSERT_TRUE(eventually([&] {
        items = service.items("juniper", groceries);
        return items.back()["kind"] == "reply";
    }));
    service.post("/dev/faults", {{"sendHoldMs", 3000}});
    const std::string held_again = unique_text("Third"), dropped = unique_text("Dropped"),
                      dropped_draft = unique_text("Gone");
    ASSERT_TRUE(program.type(held_again));
    ASSERT_TRUE(program.keys("Return"));
    ASSERT_TRUE(program.type(dropped));
    ASSERT_TRUE(program.keys("Return"));
    ASSERT_TRUE(program.type(dropped_draft));
    const std::vector<int> rows = account_menu(program);
    ASSERT_GE(rows.size(), 5u) << program.shot("no-account-menu");
    program.click(Layout::account_menu(program.bounds()).x + 60, rows.front());  // "Sign out"
    ASSERT_TRUE(eventually([&] { return sign_in_button(program).has_value(); }))
        << program.shot("not-signed-out-by-hand");
    EXPECT_TRUE(seat.saved_sign_ins(service.url()).empty());
    service.post("/dev/faults", Json::object());
    ASSERT_TRUE(eventually([&] { return received(service, held_again).has_value(); }));

    ASSERT_EQ(sign_in(program), "");
    const size_t loads = service.count("thread.getItems");
    ASSERT_TRUE(program.keys("ctrl+2"));
    ASSERT_TRUE(eventually([&] { return service.count("thread.getItems") > loads; }));
    ASSERT_TRUE(program.click(field_x, field_y));
    ASSERT_TRUE(program.keys("Return"));  // an empty composer sends nothing
    // Give a delivery every chance to happen: the thread is read again after a while.
    const size_t later = service.count("thread.getItems");
    ASSERT_TRUE(program.keys("ctrl+1 ctrl+2"));
    ASSERT_TRUE(eventually([&] { return service.count("thread.getItems") > later; }));
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(received(service, dropped)) << "a queued message outlived the sign-out";
    EXPECT_FALSE(received(service, dropped_draft)) << "the draft outlived the sign-out";
    EXPECT_EQ(count_text(service.items("juniper", groceries), held_again), 1u);
}

}  // namespace
}  // namespace e2e
