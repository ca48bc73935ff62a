/*
 * Draws a signed-in pane and checks the rail and its account menu by reading back bounds, ids,
 * texts, opened addresses and emitted events. Tests set state on the pane or on the Desktop around
 * it, get a new frame, and then ask the window, which answers from what was last drawn. That is
 * why clicks are followed by draw(). The menu's open state lives in the pane and outlasts a click
 * on many of its rows, so open_menu() looks before it presses. Events gather in a shared list that
 * is cleared just before the click under test.
 */
#include "main/actions.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "updater/updater.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

class RailTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
    }
    // A missing element fails the test but yields empty bounds, so later checks run on zeros.
    // ASSERT cannot be used here, as it returns no value.
    ui::Bounds bounds(const ui::ElementId& id) {
        auto found = window().bounds_of(id);
        EXPECT_TRUE(found) << id.name;
        return found.value_or(ui::Bounds{});
    }
    // Icons drawn inside the element's bounds.
    std::size_t icons_in(const ui::ElementId& id) {
        // An icon counts when its top left corner lies in the box, whichever element drew it. The
        // scene is that of the last frame, so draw before calling.
        const ui::Bounds box = bounds(id);
        std::size_t n = 0;
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape);
            if (svg && box.contains(svg->bounds.origin)) ++n;
        }
        return n;
    }
    // Returns a copy, so a size taken before a click can be compared with a later one.
    std::vector<std::string> opened() { return cx.test_services().opened_urls; }
    // The account button toggles, so pressing it with the menu already open would close it. A
    // failed ASSERT leaves only this helper, not the calling test.
    void open_menu() {
        if (!read().account_menu) cx.click(window(), "account");
        draw();
        ASSERT_TRUE(shows("account-menu"));
    }
};

TEST_F(RailTest, LabelsNeedRoomAndALowWindowTightensTheRail) {
    struct Case {
        float width, height, zoom;
        bool labels;  // shown
        bool compact;
    };
    // The cases sit in pairs one pixel apart around each limit. Labels need a width of 560 times
    // the zoom, which is 700 at 1.25, and the rail is compact below a height of 520 times the
    // zoom, which is 650 at 1.25.
    const Case cases[] = {
        {559, 760, 1, false, false},     {560, 760, 1, true, false},
        {699, 760, 1.25f, false, false}, {700, 760, 1.25f, true, false},
        {1100, 519, 1, true, true},      {1100, 520, 1, true, false},
        {1100, 649, 1.25f, true, true},  {1100, 650, 1.25f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height << " × " << c.zoom);
        // The zoom is a global read while drawing, so it is set before the resize and the redraw.
        zoom::LEVEL = c.zoom;
        window().resized({c.width, c.height});
        // Labels are asked for in every case, so where they are missing it is for lack of room.
        change([](Velmora& p, ui::Context<Velmora>&) { p.rail_labels = true; });
        const float z = c.zoom;
        // With labels at zoom 1.25 the rail is 192 × 1.25 = 240 wide, and without them 76 × 1.25 =
        // 95.
        EXPECT_FLOAT_EQ(bounds("rail").size.width, (c.labels ? 192 : 76) * z);
        EXPECT_FLOAT_EQ(bounds("rail-home").size.width, (c.labels ? 156 : 40) * z);
        EXPECT_EQ(window().has_text("Velmora"), c.labels);
        EXPECT_EQ(window().has_text("Routines"), c.labels);
        // Without room for labels there is no button to show them.
        EXPECT_EQ(shows("rail-labels"), c.width >= 560 * z);
        EXPECT_EQ(window().has_text("Hide labels"), c.labels);
        // The distance between the tops of two neighbouring rows, less the 40 a row takes, leaves
        // the space between them. In a compact rail at zoom 1.25 that is 2.5.
        const float gap = bounds("rail-inbox").origin.y - bounds("rail-home").origin.y - 40 * z;
        EXPECT_NEAR(gap, (c.compact ? 2 : 6) * z, 0.01);
        const ui::Bounds logo = bounds("logo");
        // From the bottom of the logo to the first row: 10 in a compact rail and 20 otherwise,
        // times the zoom.
        EXPECT_NEAR(bounds("rail-rows").origin.y - logo.origin.y - logo.size.height,
                    (c.compact ? 8 + 2 : 14 + 6) * z, 0.01);
        // The logo starts at least 44 px down whatever the zoom; at 1.25 it starts at 55.
        EXPECT_NEAR(logo.origin.y, std::max(44.0f, 44 * z), 0.01);
        const ui::Bounds account = bounds("account");
        // The space left under the account button, for example 8 × 1.25 = 10 in the compact case
        // at 1.25.
        EXPECT_NEAR(c.height - account.origin.y - account.size.height, (c.compact ? 8 : 16) * z,
                    0.01);
    }
}

TEST_F(RailTest, ThePagesOfAnAgentNeedAnAgent) {
    const char* agent_pages[] = {"rail-threads", "rail-memory", "rail-routines"};
    for (const char* id : agent_pages) EXPECT_TRUE(shows(id)) << id;
    // With no agent the three pages that belong to one leave the rail, while the rest stay.
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent.reset(); });
    for (const char* id : agent_pages) EXPECT_FALSE(shows(id)) << id;
    for (const char* id : {"rail-home", "rail-inbox", "rail-bluesky", "rail-settings", "account"})
        EXPECT_TRUE(shows(id)) << id;
}

TEST_F(RailTest, EachButtonGoesWhereItSays) {
    // A case with a url expects the click to open that address and leave the page as it was;
    // without one, the click may only change the page.
    struct Case {
        const char* id;
        View from, to;
        std::optional<std::string> url;
    };
    const std::string base = url();
    const Case cases[] = {
        {"rail-home", View::Threads, View::Home, std::nullopt},
        {"rail-inbox", View::Home, View::Inbox, std::nullopt},
        {"rail-inbox", View::Inbox, View::Threads, std::nullopt},  // back from the Inbox
        {"rail-threads", View::Home, View::Threads, std::nullopt},
        {"rail-memory", View::Home, View::Memory, std::nullopt},
        {"rail-routines", View::Home, View::Routines, std::nullopt},
        {"rail-bluesky", View::Home, View::Bluesky, std::nullopt},
        {"rail-settings", View::Home, View::Home, base + "/settings"},
        {"logo", View::Home, View::Home, base + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case sets its own starting page, so the order of the cases does not matter.
        change([&](Velmora& p, ui::Context<Velmora>& pcx) { p.show(c.from, pcx); });
        // Counted just before the click, because addresses from earlier cases stay in the list.
        const std::size_t urls = opened().size();
        cx.click(window(), c.id);
        draw();
        EXPECT_EQ(read().page, c.to);
        if (c.url) {
            ASSERT_EQ(opened().size(), urls + 1);
            EXPECT_EQ(opened().back(), *c.url);
        } else {
            EXPECT_EQ(opened().size(), urls);
        }
    }
}

TEST_F(RailTest, TheInboxBadgeCountsTheApprovals) {
    struct Case {
        std::size_t approvals;
        const char* text;
    };
    // A null text means no badge at all, not a badge showing 0. Twelve is there for a second
    // digit.
    const Case cases[] = {{0, nullptr}, {1, "1"}, {12, "12"}};
    for (const bool labels : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.approvals << (labels ? " with labels" : ""));
            change([&](Velmora& p, ui::Context<Velmora>&) {
                p.rail_labels = labels;
                // The approvals of the previous case are still in the pane, so they go first.
                p.inbox.approvals.clear();
                for (std::size_t i = 0; i < c.approvals; ++i) {
                    api::Approval a;
                    a.uri = "at://a/" + std::to_string(i);
                    p.inbox.approvals.push_back(a);
                }
            });
            ASSERT_EQ(shows("inbox-badge"), c.text != nullptr);
            if (!c.text) continue;
            EXPECT_TRUE(window().has_text(c.text));
            const ui::Bounds badge = bounds("inbox-badge");
            const ui::Bounds button = bounds("rail-inbox");
            // One digit gives a badge as wide as it is high, and from ten on it widens to fit.
            EXPECT_EQ(badge.size.height, 18);
            if (c.approvals >= 10)
                EXPECT_GT(badge.size.width, 18);
            else
                EXPECT_EQ(badge.size.width, 18);
            // With labels the badge is centred in the 40 px row: (40 - 18) / 2 = 11. Without them
            // it sits in the top right corner, 2 px down and flush with the edge.
            EXPECT_EQ(badge.origin.y - button.origin.y, labels ? 11 : 2);
            EXPECT_EQ(button.origin.x + button.size.width - badge.origin.x - badge.size.width,
                      labels ? 10 : 0);
        }
    }
}

TEST_F(RailTest, AnUpdateOfferBringsTheDotAndItsRow) {
    // The add-account row serves as a landmark below, and an account from the environment would
    // not have it.
    own(accounts::Storage::Keychain);
    draw();
    EXPECT_FALSE(shows("update-dot"));
    // The menu stays open while the offer arrives, so its row has to appear in a menu already
    // shown.
    open_menu();
    EXPECT_FALSE(shows("update"));
    // Without an updater there is no row for automatic updates.
    EXPECT_FALSE(shows("automatic-updates"));

    // The offer is kept on the Desktop, not in the pane that draws the dot.
    root->update(cx, [](Desktop& d, ui::Context<Desktop>&) {
        d.update = api::Update{"0.0.17", "/download/0.0.17", "Update to 0.0.17", "Faster start"};
    });
    draw();
    ASSERT_TRUE(shows("update-dot"));
    const ui::Bounds dot = bounds("update-dot");
    const ui::Bounds account = bounds("account");
    EXPECT_EQ(dot.size, (ui::Size{8, 8}));
    EXPECT_EQ(dot.origin.y - account.origin.y, 6);
    // Taking off the dot's own width of 8 leaves its distance from the right edge, 6 px, the same
    // as from the top.
    EXPECT_EQ(account.origin.x + account.size.width - dot.origin.x - 8, 6);
    EXPECT_TRUE(window().has_text("Update to 0.0.17"));
    EXPECT_TRUE(window().has_text("Faster start"));
    // The update row sits between two separators, after the account rows and before the links.
    EXPECT_LT(bounds("add-account").origin.y, bounds("update").origin.y);
    EXPECT_LT(bounds("update").origin.y, bounds("open-web").origin.y);

    cx.click(window(), "update");
    draw();
    // Unlike the links and the account rows, the update row closes the menu.
    EXPECT_FALSE(read().account_menu);
    ASSERT_FALSE(opened().empty());
    // The offer carries only a path, which is joined to the address of the service.
    EXPECT_EQ(opened().back(), url() + "/download/0.0.17");
}

TEST_F(RailTest, WithTheUpdaterRunningTheMenuTurnsAutomaticUpdatesOnOrOff) {
    own(accounts::Storage::Keychain);
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        updater::Updates updates;
        updates.automatic = automatic;
        cx.set_global(updates);
        // Closed first so that the second pass opens the menu afresh with the new setting.
        change([](Velmora& p, ui::Context<Velmora>&) { p.account_menu = false; });
        open_menu();
        ASSERT_TRUE(shows("automatic-updates"));
        // The row names what a click will do, the opposite of the current state: with automatic
        // false it reads "Turn on".
        EXPECT_TRUE(window().has_text(automatic ? "Turn off automatic updates"
                                                : "Turn on automatic updates"));
        // The first row of the menu.
        EXPECT_LT(bounds("automatic-updates").origin.y, bounds("add-account").origin.y);
        events.clear();
        cx.click(window(), "automatic-updates");
        draw();
        ASSERT_EQ(events.size(), 1u);
        // The click is checked by the action it emits, not by a changed setting.
        EXPECT_TRUE(std::holds_alternative<AccountAction::ToggleUpdates>(events[0].action));
    }
}

TEST_F(RailTest, TheAccountButtonNamesTheAccountOnlyAmongSeveral) {
    own(accounts::Storage::Keychain);
    const std::string here = url();
    // Short enough for the button's label.
    const std::string handle = "dev";
    // Nothing is drawn here; the change inside the loop brings the handle to the screen.
    with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.account_handle = handle; });
    struct Case {
        std::vector<api::Login> logins;
        bool named;
    };
    // The account is named only when at least two sign-ins belong to this service. The second case
    // has two but one is elsewhere, so it stays plain; in the third the address differs just by
    // its trailing slashes and counts.
    const Case cases[] = {
        {{{here, kDid, kKey, handle, ""}}, false},
        // Another service's sign-in does not count.
        {{{here, kDid, kKey, handle, ""}, {"http://elsewhere", "did:plc:b", "t", "b", ""}}, false},
        // A trailing "/" does.
        {{{here, kDid, kKey, handle, ""}, {here + "//", "did:plc:b", "t", "b", ""}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logins.size());
        root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) { d.accounts.logins = c.logins; });
        // Labels are on because the name is looked for as text on the button.
        change([](Velmora& p, ui::Context<Velmora>&) { p.rail_labels = true; });
        // The avatar is drawn as a picture or a letter, never as the account icon.
        EXPECT_EQ(icons_in("account"), c.named ? 0u : 1u);
        EXPECT_EQ(window().has_text(handle), c.named);
        EXPECT_EQ(window().has_text("Account"), !c.named);
    }
    // No handle: the plain button even among several.
    change([](Velmora& p, ui::Context<Velmora>&) { p.account_handle.clear(); });
    // The two sign-ins of the last case are still saved, so only the empty handle can explain the
    // plain button.
    EXPECT_EQ(icons_in("account"), 1u);
    EXPECT_TRUE(window().has_text("Account"));
}

TEST_F(RailTest, TheAccountMenuOpensUpwardsBesideTheRail) {
    own(accounts::Storage::Keychain);
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        d.accounts.logins = {{url(), kDid, kKey, "dev.velmora.test", ""},
                             {url(), "did:plc:other", "t", "other.example", ""}};
    });
    for (const bool labels : {false, true}) {
        SCOPED_TRACE(labels);
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.rail_labels = labels;
            // Closed so that open_menu() presses the button again with the rail at its new width.
            p.account_menu = false;
        });
        open_menu();
        const ui::Bounds menu = bounds("account-menu");
        const ui::Bounds account = bounds("account");
        EXPECT_EQ(menu.size.width, 280);
        EXPECT_EQ(menu.origin.x, account.origin.x + account.size.width + 12);
        // The bottoms line up, so a longer menu grows upwards.
        EXPECT_EQ(menu.origin.y + menu.size.height, account.origin.y + account.size.height);
        // In order: the saved accounts, Add, the links, Sign out.
        std::vector<float> ys;
        for (const ui::ElementId& id :
             {ui::ElementId("account-row", 0), ui::ElementId("account-row", 1),
              ui::ElementId("add-account"), ui::ElementId("open-web"), ui::ElementId("docs"),
              ui::ElementId("sign-out")}) {
            ys.push_back(bounds(id).origin.y);
        }
        // Equal positions would pass too; this rules out only a row placed above an earlier one.
        EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
    }
    // In a low window it stays inside.
    window().resized({1100, 300});
    draw();
    const ui::Bounds menu = bounds("account-menu");
    EXPECT_GE(menu.origin.y, 0);
    // At a window height of 300 the menu may take at most 276.
    EXPECT_LE(menu.size.height, 300 - 24);
}

TEST_F(RailTest, TheAccountMenuRows) {
    own(accounts::Storage::Keychain);
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        d.accounts.logins = {{url(), kDid, kKey, "dev.velmora.test", ""},
                             {url(), "did:plc:other", "t", "other.example", ""}};
    });
    const std::string base = url();
    // A null emitted means that the click must cause no event at all.
    struct Case {
        ui::ElementId row;
        std::optional<std::string> url;
        bool stays_open;
        std::function<bool(const AccountAction&)> emitted;
    };
    const Case cases[] = {
        {"open-web", base + "/", true, nullptr},
        {"docs", base + "/docs", true, nullptr},
        {"add-account", std::nullopt, true,
         [](const AccountAction& a) {
             return std::holds_alternative<AccountAction::Add>(a.action);
         }},
        {ui::ElementId("account-row", 1), std::nullopt, true, [](const AccountAction& a) {
             const auto* s = std::get_if<AccountAction::Switch>(&a.action);
             return s && s->login.did == "did:plc:other";
         }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name);
        // Does not press the button if the last case left the menu open, which these rows do.
        open_menu();
        // Cleared after opening, so that whatever is counted comes from the row.
        events.clear();
        const std::size_t urls = opened().size();
        cx.click(window(), c.row);
        draw();
        EXPECT_EQ(read().account_menu, c.stays_open);
        EXPECT_EQ(opened().size(), urls + (c.url ? 1 : 0));
        if (c.url) {
            EXPECT_EQ(opened().back(), *c.url);
        }
        if (c.emitted) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(c.emitted(events[0]));
        } else {
            EXPECT_TRUE(events.empty());
        }
    }

    // A press outside closes it, as does the account button itself.
    open_menu();
    cx.click(window(), "page-title");
    draw();
    EXPECT_FALSE(read().account_menu);
    open_menu();
    // This press falls outside the menu and also on the button that toggles it. If one closed the
    // menu and the other opened it again, the checks below would fail.
    cx.click(window(), "account");
    draw();
    EXPECT_FALSE(read().account_menu);
    EXPECT_FALSE(shows("account-menu"));

    // Sign out closes the menu and signs the pane out.
    open_menu();
    events.clear();
    cx.click(window(), "sign-out");
    // Runs the queue instead of only drawing, so that the sign-out can finish before the state is
    // read.
    cx.run_until_parked();
    EXPECT_FALSE(read().account_menu);
    EXPECT_FALSE(read().signed_in);
    EXPECT_EQ(signed_out().size(), 1u);
}

TEST_F(RailTest, HintsStandInForHiddenLabels) {
    own(accounts::Storage::Keychain);
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        // Two sign-ins for this service make the button show the handle, which the last check
        // needs.
        d.accounts.logins = {{url(), kDid, kKey, "dev", ""}, {url(), "did:plc:b", "t", "b", ""}};
    });
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.account_handle = "dev"; });
    // Counts the texts equal to the given one after the mouse has rested on the element: 1 for a
    // label or a hint alone, 2 for both. The element must be on screen, since its bounds are
    // dereferenced unchecked.
    auto shown_after_rest = [&](const char* id, const std::string& text) {
        // Moving to the corner first takes the mouse off the previous element, so the rest starts
        // anew.
        cx.move_mouse(window(), {0, 0});
        draw();
        cx.move_mouse(window(), window().bounds_of(id)->center());
        // Moves the test clock, so no real time is spent waiting for the hint.
        cx.advance_clock(std::chrono::milliseconds(600));
        draw();
        const auto texts = window().texts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    };
    change([](Velmora& p, ui::Context<Velmora>&) { p.rail_labels = false; });
    EXPECT_EQ(shown_after_rest("rail-settings", "Settings"), 1u);  // the hint alone
    change([](Velmora& p, ui::Context<Velmora>&) { p.rail_labels = true; });
    EXPECT_EQ(shown_after_rest("rail-settings", "Settings"), 1u);  // the label, no hint
    EXPECT_EQ(shown_after_rest("account", "dev"), 2u);             // the handle keeps its hint
}

TEST_F(RailTest, AnAccountFromTheEnvironmentCannotAddAnother) {
    // With the account coming from the environment, the menu drops the row for adding one but
    // still offers to sign out.
    own(accounts::Storage::Environment);
    open_menu();
    EXPECT_FALSE(shows("add-account"));
    EXPECT_TRUE(shows("sign-out"));
}

TEST_F(RailTest, TheLabelsButtonTogglesAndRemembers) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.rail_labels = false;
        p.account_menu = true;
    });
    cx.click(window(), "account");  // closes the menu
    draw();
    cx.click(window(), "rail-labels");
    draw();
    EXPECT_TRUE(read().rail_labels);
    EXPECT_TRUE(window().has_text("Hide labels"));
    cx.click(window(), "rail-labels");
    // Lets the queued work finish before the stored setting is read.
    cx.run_until_parked();
    EXPECT_FALSE(read().rail_labels);
    // Turning the labels off is saved as an explicit false, not by leaving the setting out.
    EXPECT_EQ(setting("railLabels"), api::Json(false));
}

TEST_F(RailTest, ASecondaryPaneHasNoRailButTurnsThePrimarysLabels) {
    auto secondary =
        cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); });
    secondary.update(cx, [&](Velmora& s, ui::Context<Velmora>&) {
        // The secondary holds the primary weakly while the primary holds it as peer, so the two do
        // not keep each other alive.
        s.host = pane.downgrade();
        s.signed_in = true;
    });
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = secondary;
        p.split_open = true;
        p.page = View::Threads;
        p.rail_labels = false;
    });
    // One rail only: the primary's.
    std::size_t rails = 0;
    for (const std::string& text : window().texts()) rails += text == "Hide labels";
    EXPECT_EQ(rails, 0u);
    // With the focus in the secondary the action starts there, yet it has to change the primary's
    // labels and leave the secondary's own flag alone.
    secondary.read(cx).focus.focus(window());
    window().dispatch_action(velmora::ToggleRailLabels{});
    draw();
    EXPECT_TRUE(read().rail_labels);
    EXPECT_FALSE(secondary.read(cx).rail_labels);
    EXPECT_EQ(window().bounds_of("rail")->size.width, 192);
    // Undoes the split so that the primary lets go of the second pane before the test ends.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.peer.reset();
        p.split_open = false;
    });
}

}  // namespace
}  // namespace pane_test
