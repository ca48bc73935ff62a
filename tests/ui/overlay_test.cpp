/*
 * Checks overlays by building small element trees, drawing them at a chosen pointer position and
 * time, then reading back bounds, paint order, text and logged clicks. Placement is tested first
 * as plain arithmetic through `place_anchored`, then again through deferred menus laid out in a
 * real frame. Trees are rebuilt for each draw while one `Frames` object carries hover and timing
 * from one draw to the next, so the order of draws inside a test matters. Mouse events go to the
 * frame drawn last, and the handlers made by `note` leave their names in `log`, which shows who
 * received the event.
 */
#include "ui/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/tooltip.h"

namespace {

using ui::Corner;
using ui::div;
using ui::px;
using ui_test::Frames;
using namespace std::chrono_literals;

// Hue runs from 0 to 1 here, so 2/3 is blue. The paint-order test finds quads by exact equality
// with these two constants, so the trees must use them unchanged.
const ui::Hsla kRed = ui::hsla(0, 1, 0.5f);
const ui::Hsla kBlue = ui::hsla(2.0f / 3, 1, 0.5f);

// Pure geometry, with no frame drawn. `corner` names the corner of the menu that sits on the
// anchor, and `expected` is always the menu's top-left.
TEST(Anchored, PlacementFlipsOrSnapsAtTheWindowEdges) {
    const ui::Size window{400, 300};
    const ui::Size menu{100, 80};
    struct Case {
        const char* name;
        ui::Point anchor;
        Corner corner;
        ui::Point offset;
        ui::AnchorFit fit;
        float inset;
        ui::Point expected;
    };
    // Flipping mirrors the offset along with the corner: at y 260 the menu would end at 260 + 8 +
    // 80 = 348, past 300, so it goes to 260 - 8 - 80 = 172. Snapping keeps the corner and only
    // shifts: x 380 is pulled back to 400 - 8 - 100 = 292, and y 288 to 300 - 8 - 80 = 212.
    const Case cases[] = {
        {"room below: opens down",
         {50, 50},
         Corner::TopLeft,
         {0, 8},
         ui::AnchorFit::SwitchAnchor,
         0,
         {50, 58}},
        {"no room below: opens up, offset mirrored",
         {50, 260},
         Corner::TopLeft,
         {0, 8},
         ui::AnchorFit::SwitchAnchor,
         0,
         {50, 172}},
        {"no room right: opens left",
         {350, 50},
         Corner::TopLeft,
         {0, 0},
         ui::AnchorFit::SwitchAnchor,
         0,
         {250, 50}},
        {"bottom-left corner opens up",
         {20, 200},
         Corner::BottomLeft,
         {0, -8},
         ui::AnchorFit::SwitchAnchor,
         0,
         {20, 112}},
        {"bottom-left with no room above: opens down",
         {20, 40},
         Corner::BottomLeft,
         {0, -8},
         ui::AnchorFit::SwitchAnchor,
         0,
         {20, 48}},
        {"top-right corner",
         {300, 40},
         Corner::TopRight,
         {0, 8},
         ui::AnchorFit::SwitchAnchor,
         0,
         {200, 48}},
        {"top-right with no room left: opens right",
         {60, 40},
         Corner::TopRight,
         {0, 0},
         ui::AnchorFit::SwitchAnchor,
         0,
         {60, 40}},
        {"no room either way: the roomier side",
         {50, 180},
         Corner::TopLeft,
         {0, 0},
         ui::AnchorFit::SwitchAnchor,
         0,
         {50, -20}},
        {"snap: pushed back inside the inset",
         {380, 280},
         Corner::TopLeft,
         {0, 8},
         ui::AnchorFit::Snap,
         8,
         {292, 212}},
        {"snap: top-right 8 below, kept 8 from the left",
         {50, 20},
         Corner::TopRight,
         {0, 8},
         ui::AnchorFit::Snap,
         8,
         {8, 28}},
        {"snap: fits, untouched",
         {100, 100},
         Corner::TopLeft,
         {5, 5},
         ui::AnchorFit::Snap,
         8,
         {105, 105}},
    };
    for (const Case& c : cases) {
        ui::Size size = menu;
        // The case is picked by the start of its name, so renaming it would bring back the 80 px
        // menu, which fits below. At 200 px tall it fits neither in the 120 px below y 180 nor in
        // the 180 px above; the larger side wins and the result, 180 - 200 = -20, is left outside
        // the window.
        if (std::string(c.name).starts_with("no room either way")) size = {100, 200};
        const ui::Point p =
            ui::place_anchored(c.anchor, size, c.corner, c.offset, c.fit, c.inset, window);
        EXPECT_EQ(p, c.expected) << c.name;
    }
}

// A window with a button at `button`; its menu is a deferred overlay anchored at the button's
// bottom-left (top-left corner of the menu there, 4 below).
ui::AnyElement menu_window(ui::Point button, bool open, Frames& f) {
    // The menu is given no position of its own: it is anchored where it would stand in this
    // wrapper, just after the 20 px tall button. That makes the anchor (button.x, button.y + 20).
    auto wrapper = div()
                       .absolute()
                       .left(px(button.x))
                       .top(px(button.y))
                       .child(div().id("button").w(px(60)).h(px(20)).bg(kBlue))
                       .when(open, [&](ui::Div d) {
                           return d.child(ui::deferred(ui::anchored().offset({0, 4}).child(
                               div()
                                   .id("menu")
                                   .w(px(120))
                                   .h(px(90))
                                   .bg(kRed)
                                   .occlude()
                                   .on_click(f.note<ui::ClickEvent>("menu click"))
                                   .on_mouse_down_out(f.note<ui::MouseDownEvent>("close"))
                                   .child("Item"))));
                       });
    // `under` fills the window and logs clicks, so a click leaking through the menu would show up
    // in the log. `late` has the button's colour and also covers the window.
    return div()
        .size_full()
        .child(div().id("under").size_full().on_click(f.note<ui::ClickEvent>("under click")))
        .child(std::move(wrapper))
        // Drawn after the menu's place in the tree: the menu must still be above it.
        .child(div().id("late").absolute().left(px(0)).top(px(0)).size_full().bg(kBlue));
}

// Same flipping as above, now with the anchor taken from layout. For the button at y 250 the
// anchor is 270; opening down would end at 270 + 4 + 90 = 364, so the menu starts at 270 - 4 - 90
// = 176. At x 330 it would reach 450, so it starts at 330 - 120 = 210.
TEST(Anchored, MenuOpensDownOrUpByRoomInTheWindow) {
    struct Case {
        ui::Point button;
        ui::Bounds menu;
    };
    // The anchor is the button's bottom-left corner (the overlay's place after the button).
    const Case cases[] = {
        {{20, 20}, {{20, 44}, {120, 90}}},    // room below: 4 under the anchor
        {{20, 250}, {{20, 176}, {120, 90}}},  // none below: ends 4 above the anchor
        {{330, 20}, {{210, 44}, {120, 90}}},  // none on the right: ends at the anchor
    };
    for (const Case& c : cases) {
        Frames f;
        ui::Frame& frame = f.draw(menu_window(c.button, true, f));
        // Stops the test before the optional is dereferenced when the menu was not laid out.
        ASSERT_TRUE(frame.bounds_of("menu")) << c.button.x << "," << c.button.y;
        EXPECT_EQ(*frame.bounds_of("menu"), c.menu) << c.button.x << "," << c.button.y;
    }
}

// The menu stands at (20, 44) and is 120 × 90, so (60, 80) is inside it and (300, 250) is well
// outside.
TEST(Deferred, OverlayPaintsLastTakesTheMouseAndClosesOnPressOutside) {
    Frames f;
    ui::Frame& frame = f.draw(menu_window({20, 20}, true, f));
    // The menu's red fill comes after the late blue sheet in the scene.
    const auto& prims = frame.scene().primitives;
    // Indexes into the scene stand for paint order, a higher one being painted later. Red staying
    // at -1 means the menu was never painted.
    int red = -1, late_blue = -1;
    for (size_t i = 0; i < prims.size(); ++i) {
        const auto* q = std::get_if<ui::QuadPrimitive>(&prims[i].shape);
        if (!q || !q->background) continue;
        if (*q->background == kRed) red = static_cast<int>(i);
        // The width tells the 400 px sheet from the 60 px button, which is filled with the same
        // blue.
        if (*q->background == kBlue && q->bounds.size.width == 400) late_blue = static_cast<int>(i);
    }
    ASSERT_GE(red, 0);
    EXPECT_GT(red, late_blue);
    // This local `px` is the rendered image and hides the length helper `px` for the rest of the
    // test.
    const ui::Pixels px = frame.rasterize();
    EXPECT_EQ(px.at(60, 80), ui::to_rgba(kRed));
    EXPECT_TRUE(frame.has_text("Item"));

    // A click in the menu reaches the menu, not what lies beneath.
    frame.mouse_down(ui_test::press({60, 80}), f.window(), f.app());
    frame.mouse_up(ui_test::release({60, 80}), f.window(), f.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"menu click"}));
    // Emptied so that the next check sees the outside press alone. That press has no release, so
    // no click from `under` can join it.
    f.log.clear();
    // A press elsewhere tells the menu, which closes itself.
    frame.mouse_down(ui_test::press({300, 250}), f.window(), f.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"close"}));
}

// A deferred element need not be anchored: here it is absolute with zero insets and takes the full
// size of the root. `content` has a click handler of its own, so the log would name it if the
// overlay let the click through.
TEST(Deferred, FullPaneOverlayCoversThePane) {
    Frames f;
    auto root =
        div()
            .size_full()
            .relative()
            .child(div().id("content").size_full().on_click(f.note<ui::ClickEvent>("content")))
            .child(ui::deferred(div()
                                    .id("palette")
                                    .absolute()
                                    .inset(px(0))
                                    .occlude()
                                    .bg(ui::hsla(0, 0, 0, 0.5f))
                                    .on_click(f.note<ui::ClickEvent>("palette"))));
    ui::Frame& frame = f.draw(std::move(root));
    EXPECT_EQ(*frame.bounds_of("palette"), (ui::Bounds{{0, 0}, {400, 300}}));
    frame.mouse_down(ui_test::press({200, 150}), f.window(), f.app());
    frame.mouse_up(ui_test::release({200, 150}), f.window(), f.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"palette"}));
}

// The element covers 100 to 140 on both axes; the pointer positions used below are chosen against
// that square.
ui::AnyElement tipped() {
    return div().size_full().child(
        div().id("tipped").absolute().left(px(100)).top(px(100)).size(px(40)).tooltip(
            [] { return ui::AnyElement(div().id("tip").p(px(4)).child("Settings")); }));
}

// The last argument of `draw` is the time since `t0`. Each call gets a fresh tree, so the hover's
// start has to outlive the elements. The draws at 499 and 500 ms pin down the exact moment the
// tooltip appears.
TEST(Tooltip, ShowsAfterTheDelayNearThePointerAndGoesWhenItLeaves) {
    Frames f;
    const ui::Point over{110, 120};
    // The pointer arrives: a frame is wanted when the delay ends, nothing shows yet.
    ui::Frame& first = f.draw(tipped(), over, 0ms);
    EXPECT_FALSE(first.has_text("Settings"));
    ASSERT_TRUE(first.next_frame());
    EXPECT_EQ(*first.next_frame(), f.t0 + ui::kTooltipDelay);
    EXPECT_FALSE(f.draw(tipped(), over, 499ms).has_text("Settings"));
    ui::Frame& shown = f.draw(tipped(), over, 500ms);
    EXPECT_TRUE(shown.has_text("Settings"));
    EXPECT_FALSE(shown.next_frame());  // idle while it shows
    // Copied, since it is compared with the tooltip's place in a later frame.
    const ui::Bounds tip = *shown.bounds_of("tip");
    EXPECT_EQ(tip.origin, (ui::Point{110, 140}));  // below the pointer
    // It stays where it appeared while the pointer moves on the element.
    EXPECT_EQ(f.draw(tipped(), ui::Point{130, 135}, 900ms).bounds_of("tip")->origin, tip.origin);
    // The pointer leaves: the move asks for a redraw, and the tooltip is gone.
    EXPECT_TRUE(f.frame->mouse_move(ui_test::move({300, 250}), f.window(), f.app()).redraw);
    ui::Frame& gone = f.draw(tipped(), ui::Point{300, 250}, 1000ms);
    EXPECT_FALSE(gone.has_text("Settings"));
    EXPECT_FALSE(gone.next_frame());
    // Coming back waits the whole delay again.
    EXPECT_FALSE(f.draw(tipped(), over, 1100ms).has_text("Settings"));
    // 1600 - 1100 is again 500 ms. Had the first hover still counted, the tooltip would already
    // have shown at 1100.
    EXPECT_TRUE(f.draw(tipped(), over, 1600ms).has_text("Settings"));
}

// The pointer is 10 px from the right and bottom edges, so a 120 × 30 tooltip starting at its x
// would end at 510 in a 400 px window. Only the limits are checked, not the exact place.
TEST(Tooltip, StaysInsideTheWindowNearTheEdge) {
    Frames f;
    auto root = [] {
        return div().size_full().child(
            div().id("edge").absolute().right(px(0)).bottom(px(0)).size(px(30)).tooltip(
                [] { return ui::AnyElement(div().id("tip").w(px(120)).h(px(30))); }));
    };
    const ui::Point over{390, 290};
    // This draw starts the hover; without it the wait would begin at 600 ms and no tooltip would
    // be there to measure.
    f.draw(root(), over, 0ms);
    ui::Frame& shown = f.draw(root(), over, 600ms);
    const ui::Bounds tip = *shown.bounds_of("tip");
    EXPECT_LE(tip.right(), 400 - ui::kTooltipInset);
    EXPECT_LE(tip.bottom(), 300 - ui::kTooltipInset);
}

// The two children swap: `when` shows at rest and `settings` under the pointer. Each reacts to the
// row's hover, not its own.
TEST(GroupHover, ChildrenShowAndHideWithTheirGroup) {
    Frames f;
    auto row = [&] {
        return div().size_full().child(
            div()
                .id("row")
                .group("row-hover")
                .w(px(200))
                .h(px(40))
                .flex_row()
                .child(div().id("when").w(px(40)).h(px(20)).group_hover(
                    "row-hover", [](ui::StyleRefinement s) { return s.invisible(); }))
                .child(div()
                           .id("settings")
                           .w(px(20))
                           .h(px(20))
                           .invisible()
                           .on_click(f.note<ui::ClickEvent>("settings"))
                           .group_hover("row-hover",
                                        [](ui::StyleRefinement s) { return s.visible(); })));
    };
    struct Case {
        std::optional<ui::Point> mouse;
        bool when_shown, settings_shown;
    };
    // (150, 20) is inside the 200 px row but right of both children, which end at x 60, so only
    // the group can have caused the change.
    const Case cases[] = {
        {std::nullopt, true, false},
        {ui::Point{300, 200}, true, false},
        {ui::Point{150, 20}, false, true},
    };
    for (const Case& c : cases) {
        ui::Frame& frame = f.draw(row(), c.mouse);
        EXPECT_EQ(frame.has_id("when"), c.when_shown);
        EXPECT_EQ(frame.has_id("settings"), c.settings_shown);
    }
    // Entering the group asks for a redraw.
    f.draw(row(), ui::Point{300, 200});
    EXPECT_TRUE(f.frame->mouse_move(ui_test::move({150, 20}), f.window(), f.app()).redraw);
    // A hidden button takes no clicks; a shown one does.
    f.draw(row(), ui::Point{300, 200});
    // No draw comes between, so the press meets the frame made with the pointer away, where the
    // button is still invisible although (50, 10) lies on its place.
    f.frame->mouse_down(ui_test::press({50, 10}), f.window(), f.app());
    f.frame->mouse_up(ui_test::release({50, 10}), f.window(), f.app());
    EXPECT_TRUE(f.log.empty());
    // With the pointer in the row `when` turns invisible but keeps its 40 px, so `settings` still
    // spans x 40 to 60 and the same point hits it.
    f.draw(row(), ui::Point{50, 10});
    f.frame->mouse_down(ui_test::press({50, 10}), f.window(), f.app());
    f.frame->mouse_up(ui_test::release({50, 10}), f.window(), f.app());
    EXPECT_EQ(f.log, (std::vector<std::string>{"settings"}));
}

// Labels can be looked up by id, while an element without an id is found only in the list, which
// here follows tree order.
TEST(AccessibleLabel, KeptWithTheElement) {
    Frames f;
    ui::Frame& frame = f.draw(div()
                                  .child(div().id("copy").size(px(20)).aria_label("Copy code"))
                                  .child(div().size(px(10)).aria_label("Unnamed")));
    EXPECT_EQ(frame.label_of("copy"), "Copy code");
    // An assert, because the next line indexes the second entry.
    ASSERT_EQ(frame.labels().size(), 2u);
    EXPECT_EQ(frame.labels()[1].label, "Unnamed");
    EXPECT_FALSE(frame.label_of("nothing"));
}

}  // namespace
