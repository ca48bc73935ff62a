/*
 * Drives the Home page in a test window against the fixture's service, and checks what is painted,
 * what is sent and where clicks lead. Setup leaves the pane on Home with exactly one approval, and
 * the tests start from that state. Pane state is put in through with_pane or change and looked at
 * through read, while texts and element bounds come from the window, so a draw sits between an
 * action and the checks of its result. Request counts tell a click that reached the service from
 * one that was held back.
 */
#include "ui/frame.h"
#include "ui/scene.h"
#include "ui/text_system.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// Must be the uri the service lists: the pills' element ids and the key into inbox.answers are
// both made from it.
constexpr const char* kApproval =
    "at://did:plc:dev7x2kq4m5n6p7r8s9t0v1w/ai.velmora.approval/3kzapproval1";

ui::ElementId home_id(const char* what) {
    return ui::ElementId(std::string("home-") + what + "-" + kApproval);
}

class HomeTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        show_home();
    }
    // Also used in test bodies to come back to Home. A failed ASSERT here ends only this helper:
    // called from SetUp it keeps the test body from running, but called from a body the test goes
    // on.
    void show_home() {
        with_pane([](Velmora& p, ui::Context<Velmora>& c) {
            p.refresh_approvals(c);
            p.show(View::Home, c);
        });
        draw();
        ASSERT_TRUE(read().home);
        ASSERT_EQ(read().inbox.approvals.size(), 1u);
    }
    // The opacity the pill's label is drawn with.
    float opacity_of(const std::string& text) {
        // Takes the first text primitive whose whole line equals the text; primitives of other
        // shapes give a null run and are passed over.
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* run = std::get_if<ui::TextPrimitive>(&p.shape);
            if (run && run->line && run->line->text() == text) return p.opacity;
        }
        // Not fatal, so the test goes on with 0, which matches neither the resting 0.4 nor the
        // full 1.
        ADD_FAILURE() << "no " << text;
        return 0;
    }
};

TEST_F(HomeTest, TheGreetingTheApprovalsAndTheIdeas) {
    EXPECT_TRUE(window().has_text("Good to see you, Dev."));
    EXPECT_TRUE(window().has_text("APPROVAL REQUEST · 1"));
    EXPECT_TRUE(window().has_text("Allow Atlas to delete build/cache?"));
    EXPECT_TRUE(window().has_text("bash on devbox"));
    EXPECT_TRUE(shows("open-inbox"));
    EXPECT_TRUE(shows(home_id("allow")));
    EXPECT_TRUE(shows(home_id("deny")));
    EXPECT_FALSE(window().has_text("Always allow rm in build/"));  // not offered on Home
    for (const char* id : {"idea-0", "idea-1", "idea-2"}) EXPECT_TRUE(shows(id)) << id;
    EXPECT_TRUE(window().has_text("IDEAS"));
    EXPECT_TRUE(window().has_text("Reads the git log"));
    EXPECT_TRUE(window().has_text("Message Atlas"));  // the composer's placeholder
    EXPECT_FALSE(shows("loading"));

    change([](Velmora& p, ui::Context<Velmora>&) {
        // The two added approvals are copies with the same uri; the suffixes below keep their
        // element ids apart.
        p.inbox.approvals.resize(3, p.inbox.approvals.front());
        p.inbox.approvals[1].uri += "-2";
        p.inbox.approvals[2].uri += "-3";
        p.home->ideas.front().sub.clear();
    });
    EXPECT_TRUE(window().has_text("APPROVAL REQUESTS · 3"));
    // An idea without its second line is one line high.
    EXPECT_LT(window().bounds_of("idea-0")->size.height, window().bounds_of("idea-1")->size.height);

    // Approvals show before the Home data has come; the loading note sits under them.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.home.reset();
        p.inbox.approvals.clear();
    });
    EXPECT_TRUE(shows("loading"));
    EXPECT_FALSE(window().has_text("Good to see you, Dev."));
    EXPECT_FALSE(shows("idea-0"));
    EXPECT_FALSE(shows("open-inbox"));
}

TEST_F(HomeTest, ThePageBodyIsAtMost640Wide) {
    for (const float width : {700.0f, 1100.0f, 1800.0f}) {
        window().resized({width, 760});
        draw();
        const auto body = window().bounds_of("page-content");
        ASSERT_TRUE(body);
        EXPECT_LE(body->size.width, 640) << width;
        // The lower bound keeps a collapsed body from passing as "at most 640".
        EXPECT_GT(body->size.width, 300) << width;
    }
}

TEST_F(HomeTest, AllowAndDenyAnswerAtTheService) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "allow" : "deny");
        // Counted relative to the start of the pass, so the check doesn't depend on whether
        // fresh_service sets the count back.
        const std::size_t before = requests("approval.answer");
        cx.click(window(), home_id(allow ? "allow" : "deny"));
        draw();
        EXPECT_EQ(requests("approval.answer"), before + 1);
        // Checked before the refresh below: the answer itself takes the approval away, not the
        // next list.
        EXPECT_TRUE(read().inbox.approvals.empty());
        EXPECT_FALSE(shows(home_id("allow")));
        // The service lists it no more.
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_approvals(c); });
        draw();
        EXPECT_TRUE(read().inbox.approvals.empty());
        // The first pass used up the only approval, so the deny pass needs a new service that
        // lists it again.
        if (allow) {
            fresh_service();
            signed_in_pane();
            show_home();
        }
    }
}

TEST_F(HomeTest, WhileAnAnswerIsOnItsWayItsPillsRest) {
    // Pending is put in by hand, since a real answer would be finished by the next draw.
    change(
        [](Velmora& p, ui::Context<Velmora>&) { p.inbox.answers[kApproval] = inbox::Pending{}; });
    EXPECT_FLOAT_EQ(opacity_of("Allow"), 0.4f);
    EXPECT_FLOAT_EQ(opacity_of("Deny"), 0.4f);
    cx.click(window(), home_id("allow"));
    cx.click(window(), home_id("deny"));
    draw();
    EXPECT_EQ(requests("approval.answer"), 0u);
    EXPECT_EQ(read().inbox.approvals.size(), 1u);

    // A failed answer says why under the approval, and the pills work again.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.inbox.answers[kApproval] = inbox::Failed{"Couldn’t confirm your answer. Try again."};
    });
    EXPECT_TRUE(window().has_text("Couldn’t confirm your answer. Try again."));
    EXPECT_FLOAT_EQ(opacity_of("Allow"), 1);
    cx.click(window(), home_id("allow"));
    draw();
    EXPECT_EQ(requests("approval.answer"), 1u);
    EXPECT_TRUE(read().inbox.approvals.empty());
}

TEST_F(HomeTest, TheQuestionOpensItsThreadAndOpenInboxTheInbox) {
    cx.click(window(), home_id("q"));
    draw();
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_EQ(read().thread, "3kzatlas0002");
    // The first click left Home, so the inbox button has to be brought back.
    show_home();
    cx.click(window(), "open-inbox");
    draw();
    EXPECT_EQ(read().page, View::Inbox);
}

TEST_F(HomeTest, AnIdeaOpensItsThreadOrGoesIntoTheComposer) {
    // The second idea continues a thread.
    cx.click(window(), "idea-1");
    draw();
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_EQ(read().thread, "3kzatlas0001");
    EXPECT_EQ(requests("agent.run"), 0u);

    struct Case {
        std::string before, after;
    };
    // An empty composer takes the prompt alone, with no newline in front; text already there stays
    // and the prompt goes on a line of its own.
    const Case cases[] = {
        {"", "What changed in the repo today?"},
        {"Hello", "Hello\nWhat changed in the repo today?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        show_home();
        type_into_composer(c.before);
        // Typing may leave the composer focused; without the blur the focus check below wouldn't
        // show that the idea's click gives the focus.
        window().blur();
        cx.click(window(), "idea-0");
        draw();
        EXPECT_EQ(read().page, View::Home);
        EXPECT_EQ(read().composer.read(cx).text(), c.after);
        EXPECT_TRUE(composer_focused());
        EXPECT_EQ(requests("agent.run"), 0u);  // nothing is sent
    }
}

}  // namespace
}  // namespace pane_test
