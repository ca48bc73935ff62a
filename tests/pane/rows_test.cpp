/*
 * Shows the pane's account rows in a window of their own and checks which saved sign-ins get a
 * row, which row has the check mark and what a click emits. Rows is a thin view that asks the
 * fixture's pane for its rows at each render, so changing the pane and drawing again is enough to
 * move from case to case. Clicks come back as events in the fixture's list.
 */
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// The pane's account rows on their own, as a list shows them.
struct Rows {
    ui::Entity<Velmora> pane;
    ui::AnyElement render(ui::Window&, ui::Context<Rows>& cx) {
        const Theme& theme = cx.global<Theme>();
        // The rows are built inside an update of the pane because account_rows needs the pane's
        // own context, not that of this view.
        std::vector<ui::AnyElement> rows = pane.update(
            cx, [&](Velmora& p, ui::Context<Velmora>& pcx) { return p.account_rows(theme, pcx); });
        return ui::div().w(ui::px(288)).flex_col().children(std::move(rows));
    }
};

// Returns copies, so the result does not depend on the frame that it was read from.
std::vector<ui::SvgPrimitive> icons(const ui::Window& window) {
    std::vector<ui::SvgPrimitive> out;
    for (const ui::Primitive& p : window.last_frame()->scene().primitives)
        if (auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape)) out.push_back(*svg);
    return out;
}

TEST_F(PaneWindowTest, AccountRowsListTheSavedSignInsOfThisServiceWithADid) {
    own(accounts::Storage::Keychain);
    const std::string here = read().base_url;
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        // Only the first two should get a row. The second shows that a trailing slash is still
        // this service and that an empty handle reads "Account"; the third lacks a DID and the
        // fourth belongs to another service.
        d.accounts.logins = {
            {here, "did:plc:a", "t", "ann.example", ""},
            {here + "/", "did:plc:b", "t", "", ""},
            {here, "", "t", "no.did.example", ""},
            {"http://elsewhere", "did:plc:d", "t", "dee.example", ""},
        };
    });
    struct Case {
        const char* name;
        bool signed_in;
        std::optional<std::string> client_did;
        std::optional<std::size_t> checked;  // the row carrying the check mark
    };
    // A client without signed_in means still connecting, and no row is checked yet. An account
    // that is not in the list leaves all rows unchecked too.
    const Case cases[] = {
        {"signed out", false, std::nullopt, std::nullopt},
        {"connecting to a", false, "did:plc:a", std::nullopt},
        {"signed in as a", true, "did:plc:a", 0},
        {"signed in as b", true, "did:plc:b", 1},
        {"signed in elsewhere", true, "did:plc:z", std::nullopt},
    };
    ui::Window& window = cx.open_window({400, 300}, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Rows>([&](ui::Context<Rows>&) { return Rows{pane}; });
    });
    for (const Case& c : cases) {
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.signed_in = c.signed_in;
            p.client.reset();
            // Only the DID differs between cases; it is what ties the client to a row.
            if (c.client_did) p.client.emplace(api::Login{here, *c.client_did, "t", "", ""});
            pcx.notify();
        });
        cx.run_until_parked();
        window.draw();
        EXPECT_TRUE(window.has_id(ui::ElementId("account-row", 0))) << c.name;
        EXPECT_TRUE(window.has_id(ui::ElementId("account-row", 1))) << c.name;
        EXPECT_FALSE(window.has_id(ui::ElementId("account-row", 2))) << c.name;
        EXPECT_TRUE(window.has_text("ann.example")) << c.name;
        EXPECT_TRUE(window.has_text("Account")) << c.name;
        EXPECT_FALSE(window.has_text("no.did.example")) << c.name;
        EXPECT_FALSE(window.has_text("dee.example")) << c.name;
        EXPECT_EQ(window.bounds_of(ui::ElementId("account-row", 0))->size.height, 40) << c.name;

        const std::vector<ui::SvgPrimitive> drawn = icons(window);
        // The rows draw no other icon, so the count of icons is the count of check marks.
        ASSERT_EQ(drawn.size(), c.checked ? 1u : 0u) << c.name;
        if (c.checked) {
            EXPECT_TRUE(drawn[0].svg) << c.name;  // the built-in icon, not an empty place
            EXPECT_EQ(drawn[0].bounds.size, (ui::Size{16, 16})) << c.name;
            const ui::Bounds row = *window.bounds_of(ui::ElementId("account-row", *c.checked));
            // The mark must lie within the height of the expected row, which tells the two rows
            // apart.
            EXPECT_GE(drawn[0].bounds.origin.y, row.origin.y) << c.name;
            EXPECT_LE(drawn[0].bounds.origin.y + 16, row.origin.y + row.size.height) << c.name;
        }
        // A click switches to the row's account, except on the account shown.
        for (std::size_t i = 0; i < 2; ++i) {
            events.clear();
            cx.click(window, ui::ElementId("account-row", i));
            // Null when nothing was emitted, so events[0] is not read from an empty list.
            const auto* switched =
                events.empty() ? nullptr : std::get_if<AccountAction::Switch>(&events[0].action);
            // An empty checked equals no index, so in those cases both rows have to switch.
            if (c.checked == i) {
                EXPECT_TRUE(events.empty()) << c.name << " row " << i;
            } else {
                ASSERT_NE(switched, nullptr) << c.name << " row " << i;
                EXPECT_EQ(switched->login.did, i == 0 ? "did:plc:a" : "did:plc:b") << c.name;
            }
        }
    }
    window.close();
    // The pane belongs to the fixture and outlives this window, so the client and the flag set by
    // the cases are cleared.
    with_pane([](Velmora& p, ui::Context<Velmora>&) {
        p.client.reset();
        p.signed_in = false;
    });
}

}  // namespace
}  // namespace pane_test
