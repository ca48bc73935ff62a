/*
 * Checks the pane's menu, which opens from the agent or from the composer and has a main, a model
 * and a permissions page. The tests put the menu on a page by writing the pane's field, then click
 * rows or call the pane's methods and read back its state, the drawn frame and the number of
 * requests. Modes and models differ in timing: a mode shows at once and is taken back on refusal,
 * while a model or reasoning level shows only after the picker is reloaded. The later tests cover
 * a split's second pane and failed loads.
 */
#include "ui/frame.h"
#include "ui/scene.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

using Page = PaneMenu::Page;
using Which = PaneMenu::Which;

class MenuTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        // The tests read the picker without checking it and count on a mode for each of the three
        // agents, so a fixture that brings less stops here.
        ASSERT_TRUE(read().picker);
        ASSERT_EQ(read().modes.size(), 3u);
    }
    void open_menu(Which which, Page page = Page::Main) {
        // Writes the field directly, so a test can start on any page without clicking its way
        // there. This replaces whatever menu was open.
        change([&](Velmora& p, ui::Context<Velmora>&) { p.menu = PaneMenu{which, page}; });
    }
    std::size_t icons_in(const ui::ElementId& id) {
        const auto box = window().bounds_of(id);
        // A missing element fails the test, but the count goes on and returns 0. An expected 0 is
        // thus not met silently by an id that was never drawn.
        EXPECT_TRUE(box) << id.name;
        std::size_t n = 0;
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape);
            // An icon belongs to the element when its top left corner lies inside the element's
            // box.
            if (svg && box && box->contains(svg->bounds.origin)) ++n;
        }
        return n;
    }
    // Keeps "no mode known" apart from Ask, which a plain lookup with a default would mix up.
    std::optional<state::Permissions> mode_of(const Velmora& p, const std::string& agent) {
        auto found = p.modes.find(agent);
        if (found == p.modes.end()) return std::nullopt;
        return found->second;
    }
};

TEST_F(MenuTest, TheMainPageOfEitherMenu) {
    open_menu(Which::Agent);
    // The agents are listed only in the agent's menu, and the row for attaching images only in the
    // composer's; model and permissions are in both.
    for (const char* id : {"agent-atlas", "agent-juniper", "agent-quill", "model", "permissions"})
        EXPECT_TRUE(shows(id)) << id;
    EXPECT_FALSE(shows("attach-images"));
    EXPECT_TRUE(window().has_text("Sonnet 4"));
    EXPECT_TRUE(window().has_text("Ask first"));

    open_menu(Which::Composer);
    EXPECT_TRUE(shows("attach-images"));
    EXPECT_TRUE(shows("model"));
    EXPECT_TRUE(shows("permissions"));
    EXPECT_FALSE(shows("agent-atlas"));

    // Rows wait for what they show: no picker, no Model row; no mode yet, no Permissions row.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.picker.reset();
        p.modes.clear();
    });
    EXPECT_FALSE(shows("model"));
    EXPECT_FALSE(shows("permissions"));

    // A model without a name is known by its id.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.picker = api::Picker{{"anthropic", "sonnet-4", "", std::nullopt, {}}, {}};
        p.modes["atlas"] = state::Permissions::Allow;
    });
    EXPECT_TRUE(window().has_text("sonnet-4"));
    EXPECT_TRUE(window().has_text("Allow all"));
}

TEST_F(MenuTest, RowsTurnThePagesAndBack) {
    struct Case {
        ui::ElementId row;
        Page from, to;
    };
    const Case cases[] = {
        {"model", Page::Main, Page::Model},
        {"back-model", Page::Model, Page::Main},
        {"permissions", Page::Main, Page::Permissions},
        {"back-permissions", Page::Permissions, Page::Main},
    };
    for (const Which which : {Which::Agent, Which::Composer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.row.name);
            // The page is set anew for each case, so a click that goes wrong doesn't carry over
            // into the next one.
            open_menu(which, c.from);
            cx.click(window(), c.row);
            draw();
            // Turning a page must neither close the menu nor change which of the two menus it is.
            ASSERT_TRUE(read().menu);
            EXPECT_EQ(read().menu->which, which);
            EXPECT_EQ(read().menu->page, c.to);
        }
    }
    open_menu(Which::Agent, Page::Permissions);
    EXPECT_TRUE(window().has_text("\u2039  Permissions"));
    open_menu(Which::Agent, Page::Model);
    EXPECT_TRUE(window().has_text("\u2039  Model"));
}

TEST_F(MenuTest, TheModelPage) {
    open_menu(Which::Agent, Page::Model);
    EXPECT_TRUE(window().has_text("REASONING"));
    for (const char* id : {"lvl-0", "lvl-1", "lvl-2"}) EXPECT_TRUE(shows(id)) << id;
    EXPECT_TRUE(window().has_text("FAST"));
    EXPECT_TRUE(window().has_text("THOROUGH"));
    // A model's row id is made of its group, provider and id, so the same model can stand in
    // several groups.
    EXPECT_TRUE(shows("m-Fast-anthropic-haiku-4"));
    EXPECT_EQ(icons_in("m-Thorough-anthropic-sonnet-4"), 1u);  // the current model's check
    EXPECT_EQ(icons_in("m-Fast-anthropic-haiku-4"), 0u);

    // Chips that don't fit one row wrap onto further rows, 4 apart, inside the menu's padding.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.picker->current.levels = {"minimal", "low",        "medium", "high",
                                    "extra",   "extra high", "maximum"};
    });
    const auto menu = window().bounds_of("agent-menu");
    ASSERT_TRUE(menu);
    // A chip whose y differs from row_top starts a new row, and -1 makes the first chip do so.
    // From the second row on, the start must be 4 below the last row's bottom: with a row at 100
    // and chips 24 high, the next one has to start at 128.
    float row_top = -1, row_bottom = 0;
    int rows = 0;
    for (int i = 0; i < 7; ++i) {
        const auto chip = window().bounds_of(ui::ElementId("lvl-" + std::to_string(i)));
        ASSERT_TRUE(chip) << i;
        EXPECT_LE(chip->origin.x + chip->size.width, menu->origin.x + menu->size.width - 12) << i;
        EXPECT_GE(chip->origin.x, menu->origin.x + 12) << i;
        if (chip->origin.y != row_top) {
            if (rows > 0) {
                EXPECT_FLOAT_EQ(chip->origin.y, row_bottom + 4) << i;
            }
            row_top = chip->origin.y;
            ++rows;
        }
        row_bottom = chip->origin.y + chip->size.height;
    }
    // With a single row the spacing check above would never have run.
    EXPECT_GE(rows, 2);

    // No levels, no reasoning; the same model in two groups gets two rows, both checked.
    change([](Velmora& p, ui::Context<Velmora>&) {
        // The group is part of the row id, which is why both rows can be found and each has its
        // own check.
        const api::PickerModel model{"openai", "mini-5", "", std::nullopt, {}};
        p.picker = api::Picker{model, {{"One", {model}}, {"Two", {model}}}};
    });
    EXPECT_FALSE(window().has_text("REASONING"));
    EXPECT_FALSE(shows("lvl-0"));
    EXPECT_EQ(icons_in("m-One-openai-mini-5"), 1u);
    EXPECT_EQ(icons_in("m-Two-openai-mini-5"), 1u);
    EXPECT_TRUE(window().has_text("mini-5"));

    // No picker yet: only the way back.
    change([](Velmora& p, ui::Context<Velmora>&) { p.picker.reset(); });
    EXPECT_TRUE(shows("back-model"));
    EXPECT_FALSE(window().has_text("REASONING"));
}

TEST_F(MenuTest, AReasoningLevelKeepsThePageAModelClosesIt) {
    open_menu(Which::Agent, Page::Model);
    ASSERT_EQ(read().picker->current.reasoning, "medium");
    // The chip moves only when the reloaded picker says so.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.set_model(std::nullopt, "high", c); });
    EXPECT_EQ(read().picker->current.reasoning, "medium");
    ASSERT_TRUE(read().menu);
    EXPECT_EQ(read().menu->page, Page::Model);
    // draw() lets the answer and the reload that follows come in; until then the pane still holds
    // "medium".
    draw();
    EXPECT_EQ(read().picker->current.reasoning, "high");
    EXPECT_EQ(requests("agent.setModel"), 1u);

    // The chips are numbered in the order of the model's levels, and the first one here is "low".
    cx.click(window(), "lvl-0");
    draw();
    EXPECT_EQ(read().picker->current.reasoning, "low");
    EXPECT_TRUE(read().menu);

    cx.click(window(), "m-Fast-anthropic-haiku-4");
    // The menu is gone right after the click, before the service has answered.
    EXPECT_FALSE(read().menu);
    draw();
    EXPECT_EQ(read().picker->current.id, "haiku-4");
    // The three requests are the level set to high, the chip for low and the model haiku-4.
    EXPECT_EQ(requests("agent.setModel"), 3u);

    // A refusal is the pane's notice and reloads nothing.
    const std::size_t pickers = requests("model.picker");
    faults({{"unavailable", 1}, {"only", "agent.setModel"}});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.set_model(api::ModelChoice{"anthropic", "sonnet-4"}, std::nullopt, c);
    });
    draw();
    EXPECT_EQ(requests("model.picker"), pickers);
    EXPECT_EQ(read().picker->current.id, "haiku-4");
    EXPECT_TRUE(read().notice || read().offline);
}

TEST_F(MenuTest, AModeShowsAtOnceAndComesBackWhenRefused) {
    open_menu(Which::Agent, Page::Permissions);
    for (const char* id : {"mode-ask", "mode-auto", "mode-allow"}) EXPECT_TRUE(shows(id)) << id;
    EXPECT_TRUE(window().has_text("asks before risky steps"));

    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.set_mode(state::Permissions::Auto, c); });
    // Checked before draw(): choosing a mode closes the menu and changes the mode without waiting
    // for the service.
    EXPECT_FALSE(read().menu);
    EXPECT_EQ(mode_of(read(), "atlas"), state::Permissions::Auto);  // before the answer
    draw();
    EXPECT_EQ(mode_of(read(), "atlas"), state::Permissions::Auto);
    open_menu(Which::Agent);
    EXPECT_TRUE(window().has_text("Auto"));

    // Refused: the mode before comes back and the refusal is the pane's notice.
    faults({{"unavailable", 1}, {"only", "agent.setApproval"}});
    open_menu(Which::Agent, Page::Permissions);
    cx.click(window(), "mode-allow");
    draw();
    // Auto and not Ask: what comes back is the mode held just before the refused one, not a
    // default.
    EXPECT_EQ(mode_of(read(), "atlas"), state::Permissions::Auto);
    EXPECT_TRUE(read().notice || read().offline);

    // Without a known mode the refusal leaves "ask".
    change([](Velmora& p, ui::Context<Velmora>&) {
        // Clears the mode and also the signs of the refusal before it, so the pane starts this
        // case without either.
        p.modes.erase("atlas");
        p.notice.reset();
        p.offline = false;
    });
    // The earlier fault was used up by one request, so it has to be set again for this one.
    faults({{"unavailable", 1}, {"only", "agent.setApproval"}});
    with_pane(
        [](Velmora& p, ui::Context<Velmora>& c) { p.set_mode(state::Permissions::Allow, c); });
    draw();
    EXPECT_EQ(mode_of(read(), "atlas"), state::Permissions::Ask);
}

TEST_F(MenuTest, TheOtherPaneOfASplitFollows) {
    // The second pane shares the primary's client and starts from the same agents, modes and
    // picker. It knows the primary through a downgraded handle, while the primary's peer holds the
    // second pane itself.
    auto secondary = cx.new_entity<Velmora>([&](ui::Context<Velmora>& c) {
        Velmora s = Velmora::blank(c);
        s.host = pane.downgrade();
        s.client = read().client;
        s.signed_in = true;
        s.agents = read().agents;
        s.agent = read().agent;
        s.modes = read().modes;
        s.picker = read().picker;
        return s;
    });
    change([&](Velmora& p, ui::Context<Velmora>&) {
        p.peer = secondary;
        p.split_open = true;
    });

    // A mode set in the primary reaches the secondary once accepted, and the other way round.
    with_pane(
        [](Velmora& p, ui::Context<Velmora>& c) { p.set_mode(state::Permissions::Allow, c); });
    // The primary already shows Allow at this point, but the second pane waits for the service's
    // answer and still has the Ask it started with.
    EXPECT_EQ(mode_of(secondary.read(cx), "atlas"), state::Permissions::Ask);
    draw();
    EXPECT_EQ(mode_of(secondary.read(cx), "atlas"), state::Permissions::Allow);
    secondary.update(
        cx, [](Velmora& s, ui::Context<Velmora>& c) { s.set_mode(state::Permissions::Auto, c); });
    draw();
    EXPECT_EQ(mode_of(read(), "atlas"), state::Permissions::Auto);

    // A refused mode stays where it was tried.
    faults({{"unavailable", 1}, {"only", "agent.setApproval"}});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.set_mode(state::Permissions::Ask, c); });
    draw();
    // The primary tried Ask and was refused. The second pane keeps the Auto that was accepted
    // before, so it neither followed the attempt nor had anything to undo.
    EXPECT_EQ(mode_of(secondary.read(cx), "atlas"), state::Permissions::Auto);

    // A model reloads the other pane's picker only while it shows the same agent.
    std::size_t pickers = requests("model.picker");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.set_model(std::nullopt, "low", c); });
    draw();
    // One reload for the primary and one for the second pane, as both show atlas.
    EXPECT_EQ(requests("model.picker"), pickers + 2);
    EXPECT_EQ(secondary.read(cx).picker->current.reasoning, "low");
    // Just the agent's name is changed, which is enough for the next reload to pass this pane by.
    secondary.update(cx, [](Velmora& s, ui::Context<Velmora>&) { s.agent = "juniper"; });
    pickers = requests("model.picker");
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.set_model(std::nullopt, "high", c); });
    draw();
    EXPECT_EQ(requests("model.picker"), pickers + 1);

    // Takes the split apart again before the test ends, so the primary lets go of the second pane.
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.peer.reset();
        p.split_open = false;
    });
}

TEST_F(MenuTest, ModesAndPickerLoadQuietly) {
    // One agent's failure leaves that agent out, not the others.
    change([](Velmora& p, ui::Context<Velmora>&) { p.modes.clear(); });
    faults({{"unavailable", 1}, {"only", "agent.describe"}});
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_modes(c); });
    draw();
    // Of three agents one describe request fails, which leaves two modes and, unlike a refused
    // choice, no notice.
    EXPECT_EQ(read().modes.size(), 2u);
    EXPECT_FALSE(read().notice);

    // A failed picker keeps the one the pane has.
    faults({{"unavailable", 1}, {"only", "model.picker"}});
    // A copy, since a reference would follow the pane's picker and compare it with itself.
    const api::Picker before = *read().picker;
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.load_picker(c); });
    draw();
    ASSERT_TRUE(read().picker);
    EXPECT_EQ(*read().picker, before);
    EXPECT_FALSE(read().notice);

    // A picker asked for one agent is dropped when another became current meanwhile.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        p.load_picker(c);
        p.agent = "juniper";
        p.picker.reset();
    });
    draw();
    EXPECT_FALSE(read().picker);
}

}  // namespace
}  // namespace pane_test
