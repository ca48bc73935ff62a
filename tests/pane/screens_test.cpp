/*
 * Puts the pane into each state it can have before a session exists and checks what the window
 * draws and what its buttons and Escape do. Most tests write the pane's fields directly through
 * change() and then look at the window by text, by element id or by the primitives of its last
 * frame. What a control did is read from the pane's state, the opened URLs or the collected
 * events. Rows of a table share one window, so each row sets every field it relies on.
 */
#include "main/assets.h"
#include "ui/assets.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "ui/svg.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// A fixed sign-in answer, put into the Waiting state by hand, so no service has to issue a code
// and the test can look for exactly "WXYZ-1234".
api::LoginStart login_start() {
    api::LoginStart start;
    start.url = "http://127.0.0.1:9/device";
    start.code = "WXYZ-1234";
    return start;
}

TEST_F(PaneWindowTest, EachStateBeforeASessionHasItsScreen) {
    // One state of the pane and what must be seen in it. The lists are not exhaustive: an element
    // named in neither `ids` nor `absent` is simply not checked.
    struct Case {
        const char* name;
        bool client, connecting, offline;
        std::optional<std::string> notice;
        SignIn sign_in;
        std::vector<std::string> texts;
        std::vector<std::string> ids;
        std::vector<std::string> absent;
    };
    // Without a client the sign-in state picks the screen; with one, `connecting`, `offline` and
    // `notice` do. The offline row keeps `connecting` true because attempts go on by themselves,
    // so it must not offer "session-retry". With both false the attempt is over, and the retry
    // button has to be there.
    const Case cases[] = {
        {"idle",
         false,
         false,
         false,
         {},
         {SignIn::Idle{}},
         {"Velmora", "Sign in"},
         {"login-scroll", "sign-in"},
         {"saved-accounts", "cancel-login", "reopen"}},
        {"starting",
         false,
         false,
         false,
         {},
         {SignIn::Starting{}},
         {"Cancel"},
         {"login-starting", "cancel-login"},
         {"sign-in", "reopen"}},
        {"waiting",
         false,
         false,
         false,
         {},
         {SignIn::Waiting{login_start()}},
         {"CODE", "WXYZ-1234", "Approve in your browser when the codes match.",
          "Open the page again", "Cancel"},
         {"reopen", "cancel-login"},
         {"sign-in"}},
        {"message",
         false,
         false,
         false,
         {},
         {SignIn::Message{"That went wrong."}},
         {"That went wrong.", "Sign in"},
         {"sign-in", "login-message"},
         {"cancel-login"}},
        {"connecting",
         true,
         true,
         false,
         {},
         {},
         {"Connecting to Velmora…", "Sign out"},
         {"session-out"},
         {"session-retry", "other-accounts", "cancel-connect", "login-scroll"}},
        {"offline",
         true,
         true,
         true,
         {},
         {},
         {"Can’t reach Velmora. Trying again…"},
         {"session-out", "other-accounts"},
         {"session-retry"}},
        {"failed",
         true,
         false,
         false,
         std::string("The service said no."),
         {},
         {"The service said no.", "Try again", "Sign out"},
         {"session-retry", "session-out", "other-accounts"},
         {"cancel-connect"}},
        {"failed without a notice",
         true,
         false,
         false,
         {},
         {},
         {"Try again"},
         {"session-notice", "session-retry"},
         {"other-accounts"}},
    };
    start_service();
    open();
    for (const auto& c : cases) {
        // The pane carries over from row to row, so all five fields are written, and a row without
        // a client has to reset the one an earlier row may have left.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            if (c.client)
                p.client.emplace(key_login());
            else
                p.client.reset();
            p.connecting = c.connecting;
            p.offline = c.offline;
            p.notice = c.notice;
            p.sign_in = c.sign_in;
        });
        for (const auto& t : c.texts) EXPECT_TRUE(window().has_text(t)) << c.name << ": " << t;
        for (const auto& id : c.ids) EXPECT_TRUE(shows(id)) << c.name << ": " << id;
        for (const auto& id : c.absent) EXPECT_FALSE(shows(id)) << c.name << ": " << id;
        // Holds for every row, so it is checked here once and not repeated in each `absent` list.
        EXPECT_FALSE(shows("pane")) << c.name;
    }
    change([](Velmora& p, ui::Context<Velmora>&) { p.client.reset(); });
}

// The built-in icons the window drew, by file name.
std::vector<std::pair<std::string, ui::SvgPrimitive>> icons(const ui::Window& window) {
    std::vector<std::pair<std::string, ui::SvgPrimitive>> out;
    // The result keeps the order of the scene, and an icon drawn twice is listed twice; other
    // primitives and other SVGs are passed over. The last frame is dereferenced, so the window
    // must have drawn before this is called.
    for (const ui::Primitive& p : window.last_frame()->scene().primitives) {
        const auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape);
        if (!svg) continue;
        // A primitive carries its document and no file name, so the name is found by comparing
        // with the asset loaded under each of the two names.
        for (const char* name : {"snail.svg", "spiral.svg"})
            if (svg->svg == ui::SvgDocument::asset(name)) out.emplace_back(name, *svg);
    }
    return out;
}

TEST_F(PaneWindowTest, TheScreensDrawTheSnailAndTheSpinner) {
    // Set before the window opens, because both the screens and icons() find the icons by asset
    // name.
    ui::set_asset_source(&Assets::load);
    const Theme& theme = cx.global<Theme>();
    struct Case {
        const char* name;
        bool client;
        SignIn sign_in;
        std::vector<std::pair<std::string, float>> drawn;  // icon, size
    };
    // The order inside `drawn` counts, since it is compared index by index: "starting" wants the
    // snail at 48 first and then the spiral at 16.
    const Case cases[] = {
        {"idle", false, {SignIn::Idle{}}, {{"snail.svg", 48}}},
        {"starting", false, {SignIn::Starting{}}, {{"snail.svg", 48}, {"spiral.svg", 16}}},
        {"waiting",
         false,
         {SignIn::Waiting{login_start()}},
         {{"snail.svg", 48}, {"spiral.svg", 16}}},
        {"connecting", true, {}, {{"spiral.svg", 16}}},
    };
    start_service();
    open();
    for (const auto& c : cases) {
        change([&](Velmora& p, ui::Context<Velmora>&) {
            if (c.client)
                p.client.emplace(key_login());
            else
                p.client.reset();
            // Tied to the client so that the one row with a client shows the connecting screen and
            // not a failed session.
            p.connecting = c.client;
            p.sign_in = c.sign_in;
        });
        const auto drawn = icons(window());
        // Has to stop the test on a mismatch: the loop below runs over what was drawn and indexes
        // the expected list with the same `i`.
        ASSERT_EQ(drawn.size(), c.drawn.size()) << c.name;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].first, c.drawn[i].first) << c.name;
            EXPECT_EQ(drawn[i].second.bounds.size.width, c.drawn[i].second) << c.name;
            EXPECT_EQ(drawn[i].second.bounds.size.height, c.drawn[i].second) << c.name;
            EXPECT_EQ(drawn[i].second.color, theme.text) << c.name;
        }
    }
    change([](Velmora& p, ui::Context<Velmora>&) { p.client.reset(); });
}

TEST_F(PaneWindowTest, SavedAccountsAndAParkedPaneChangeTheButtons) {
    start_service();
    own(accounts::Storage::Keychain);
    open();
    EXPECT_TRUE(window().has_text("Sign in"));
    // Saved sign-ins belong to the root view, not to the pane. The first has a slash after the
    // service's URL and must still count as the same service; the second names a different one and
    // must be filtered out.
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        d.accounts.logins.push_back(
            api::Login{url() + "/", "did:plc:other", "t", "ann.example", ""});
        d.accounts.logins.push_back(api::Login{"http://elsewhere", "did:plc:x", "t", "bo", ""});
    });
    draw();
    EXPECT_TRUE(shows("saved-accounts"));
    EXPECT_TRUE(window().has_text("Add an account"));
    EXPECT_TRUE(window().has_text("ann.example"));
    EXPECT_FALSE(window().has_text("bo"));  // another service's sign-in
    EXPECT_FALSE(shows("cancel-login"));

    // A parked pane to go back to: Cancel on both screens, and Escape leads back.
    auto parked = cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    // `last_parked` and the key in `parked` are both the DID of the login added above; together
    // they give the pane somewhere to go back to.
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        d.last_parked = "did:plc:other";
        d.parked.emplace("did:plc:other", parked);
    });
    draw();
    EXPECT_TRUE(shows("cancel-login"));
    // Row 0 is ann.example, the only account that passed the filter.
    cx.click(window(), ui::ElementId("account-row", 0));
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<AccountAction::Switch>(events.back().action));
    // Cleared so that the count of one below belongs to Escape alone and not to the click.
    events.clear();
    cx.simulate_keystrokes(window(), "escape");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AccountAction::Back>(events.back().action));

    // The same state as the "offline" row of the first test, which does show "other-accounts"; the
    // parked pane is what makes the difference.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.client.emplace(key_login());
        p.offline = true;
        p.connecting = true;
    });
    EXPECT_TRUE(shows("cancel-connect"));
    EXPECT_FALSE(shows("other-accounts"));  // going back wins over the list
    change([](Velmora& p, ui::Context<Velmora>&) { p.client.reset(); });
}

TEST_F(PaneWindowTest, EscapeOnTheSignInScreenGoesBackOnlyWhenItCan) {
    struct Case {
        SignIn state;
        bool back;
    };
    // No pane is parked here, so Escape has an effect only while an attempt is under way and can
    // be given up. Idle and Message have nothing to leave.
    const Case cases[] = {
        {{SignIn::Idle{}}, false},
        {{SignIn::Message{"x"}}, false},
        {{SignIn::Starting{}}, true},
        {{SignIn::Waiting{login_start()}}, true},
    };
    open();
    for (const auto& c : cases) {
        change([&](Velmora& p, ui::Context<Velmora>&) { p.sign_in = c.state; });
        // Keystrokes go to whatever has the focus, so the pane takes it and is drawn before Escape
        // is sent.
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        draw();
        events.clear();
        cx.simulate_keystrokes(window(), "escape");
        // The rows have no names; the index of the state's variant tells which one failed.
        EXPECT_EQ(events.size(), c.back ? 1u : 0u) << c.state.now.index();
    }
    change([](Velmora& p, ui::Context<Velmora>&) { p.sign_in = {SignIn::Idle{}}; });
}

TEST_F(PaneWindowTest, TheButtonsOfTheScreensDoWhatTheySay) {
    start_service();
    open();
    // Signing in through the device flow shows the code and opens the page.
    cx.click(window(), "sign-in");
    // Also lets the start request finish, which is why Waiting can be read right after it.
    draw();
    EXPECT_TRUE(std::holds_alternative<SignIn::Waiting>(read().sign_in.now));
    EXPECT_TRUE(shows("reopen"));
    // Starting the sign-in has opened the page already, so the click is measured against the count
    // taken just before it.
    const auto opened = cx.test_services().opened_urls.size();
    cx.click(window(), "reopen");
    EXPECT_EQ(cx.test_services().opened_urls.size(), opened + 1);
    cx.click(window(), "cancel-login");
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<AccountAction::Back>(events.back().action));

    // The session screen: a failure, "Try again" loads again and succeeds, "Sign out" leaves.
    change([&](Velmora& p, ui::Context<Velmora>&) {
        // Builds a failed session by hand. The task and the sign-in state go first, so nothing of
        // the sign-in above carries on into this part.
        p.follow_task.reset();
        p.sign_in = {SignIn::Idle{}};
        p.client.emplace(key_login());
        p.notice = "Something failed.";
    });
    // With the earlier events gone, the single session counted below can only come from the retry.
    events.clear();
    cx.click(window(), "session-retry");
    cx.run_until_parked();
    EXPECT_EQ(signed_in().size(), 1u);
    cx.click(window(), "session-out");
    EXPECT_FALSE(read().client);
}

}  // namespace
}  // namespace pane_test
