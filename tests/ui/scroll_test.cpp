/*
 * Checks scrolling by drawing a tree, moving it with a wheel event or a handle, and drawing the
 * tree again to see where things landed. A move doesn't shift the frame already drawn: the offset
 * is kept, and the next layout applies it, clamped between 0 and minus the overflow. Containers
 * find their offset again by id in the state store that successive frames share. Information also
 * flows back, as a tree may be built from the maximum that the previous layout found, and a
 * changed maximum asks for one more frame.
 */
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/test_app_context.h"
#include "ui/text.h"
#include "ui/uniform_list.h"
#include "ui/window.h"

namespace {

using ui::div;
using ui::px;

struct NoHost {
    alignas(64) unsigned char storage[256] = {};
    ui::Window& window() { return *reinterpret_cast<ui::Window*>(storage); }
    ui::App& app() { return *reinterpret_cast<ui::App*>(storage + 128); }
};

struct Fixture {
    ui::ElementStateStore state;
    NoHost host;
    std::unique_ptr<ui::Frame> frame;

    ui::Frame& draw(ui::AnyElement root) {
        // The old frame goes first, so that two frames don't use the state store at the same time.
        frame.reset();
        frame = std::make_unique<ui::Frame>(std::move(root),
                                            ui::Frame::Options{{400, 300}, 16, ui::Point{20, 20}},
                                            ui_test::text_system(), state);
        return *frame;
    }
    // Acts on the last drawn frame, so draw must come first. Returns whether the event asks for a
    // redraw. The delta is in pixels when precise is true, otherwise in lines.
    bool wheel(ui::Point delta, bool precise = true, ui::Point at = {20, 20}) {
        return frame->scroll_wheel({at, delta, precise, {}}, host.window(), host.app()).redraw;
    }
    ui::Point origin(const ui::ElementId& id) const {
        const auto b = frame->bounds_of(id);
        EXPECT_TRUE(b) << id.to_string();
        // The failure is already recorded by now; the far-off point avoids reading an empty
        // optional and makes the caller's comparison fail too.
        return b ? b->origin : ui::Point{-1e9f, -1e9f};
    }
};

// A 100 × 100 box scrolling over a 300 × 250 block.
ui::AnyElement scroller(ui::Div box, const char* id = "box") {
    // The overflow is 300 - 100 = 200 across and 250 - 100 = 150 down, which are the furthest
    // distances the content can move. flex_shrink_0 keeps the block from being fitted into the
    // box.
    return div().size_full().child(std::move(box).id(id).size(px(100)).child(
        div().id("content").w(px(300)).h(px(250)).flex_shrink_0()));
}

TEST(ScrollContainer, WheelMovesTheContentOnTheAxesThatScroll) {
    struct Case {
        const char* name;
        ui::Overflow x, y;
        ui::Point delta;
        bool precise;
        ui::Point content;  // where the content stands afterwards
        bool moved;
    };
    const float line = [] {
        Fixture f;
        f.draw(div());
        return ui_test::text_system().metrics({}, 16).line_height;
    }();
    using ui::Overflow;
    // Clamping and axis rules in numbers: -900 stops at 100 - 250 = -150, -500 stops at 100 - 300
    // = -200, and a delta of {-50, -30} loses its -30 where only x scrolls.
    const Case cases[] = {
        {"down by pixels", Overflow::Visible, Overflow::Scroll, {0, -40}, true, {0, -40}, true},
        {"down past the end",
         Overflow::Visible,
         Overflow::Scroll,
         {0, -900},
         true,
         {0, -150},
         true},
        {"up at the start", Overflow::Visible, Overflow::Scroll, {0, 40}, true, {0, 0}, false},
        {"sideways in a vertical box",
         Overflow::Visible,
         Overflow::Scroll,
         {-40, 0},
         true,
         {0, 0},
         false},
        {"right by pixels", Overflow::Scroll, Overflow::Visible, {-50, -30}, true, {-50, 0}, true},
        {"right past the end",
         Overflow::Scroll,
         Overflow::Hidden,
         {-500, 0},
         true,
         {-200, 0},
         true},
        {"both axes", Overflow::Scroll, Overflow::Scroll, {-10, -20}, true, {-10, -20}, true},
        {"two wheel lines",
         Overflow::Visible,
         Overflow::Scroll,
         {0, -2},
         false,
         {0, -2 * line},
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto tree = [&] {
            ui::Div box = div();
            box.apply_style([&](ui::Style& s) {
                s.overflow_x = c.x;
                s.overflow_y = c.y;
            });
            return scroller(std::move(box));
        };
        // The first frame supplies the layout that the wheel event is tested against; the second
        // one shows the new offset.
        f.draw(tree());
        EXPECT_EQ(f.origin("content"), (ui::Point{0, 0})) << c.name;
        EXPECT_EQ(f.wheel(c.delta, c.precise), c.moved) << c.name;
        f.draw(tree());
        EXPECT_EQ(f.origin("content"), c.content) << c.name;
    }
}

TEST(ScrollContainer, OffsetSurvivesFramesUnderTheElementsId) {
    Fixture f;
    auto tree = [](const char* id) { return scroller(div().overflow_y_scroll(), id); };
    f.draw(tree("box"));
    f.wheel({0, -60});
    f.draw(tree("box"));
    EXPECT_EQ(f.origin("content").y, -60);
    // Drawing again without a wheel event must neither lose the offset nor add the delta a second
    // time.
    f.draw(tree("box"));
    EXPECT_EQ(f.origin("content").y, -60);
    // Another id starts at the top, and the first one, unused for a frame, is forgotten.
    f.draw(tree("other"));
    EXPECT_EQ(f.origin("content").y, 0);
    f.draw(tree("box"));
    EXPECT_EQ(f.origin("content").y, 0);
}

TEST(ScrollContainer, TheInnermostContainerThatCanMoveTakesTheWheel) {
    Fixture f;
    // A horizontal strip inside a vertical page: vertical wheels pass through the strip.
    auto tree = [] {
        return div().size_full().child(
            div()
                .id("page")
                .size(px(200))
                .overflow_y_scroll()
                .child(
                    div().id("strip").w_full().h(px(50)).flex_shrink_0().overflow_x_scroll().child(
                        div().id("wide").w(px(500)).h(px(50)).flex_shrink_0()))
                .child(div().id("tall").w(px(10)).h(px(600)).flex_shrink_0()));
    };
    f.draw(tree());
    // Both events hit the same frame at (20, 20), inside the strip. The strip doesn't scroll
    // vertically, so the first goes on to the page, while the second is taken by the strip itself.
    EXPECT_TRUE(f.wheel({0, -30}));
    EXPECT_TRUE(f.wheel({-40, 0}));
    f.draw(tree());
    EXPECT_EQ(f.origin("strip"), (ui::Point{0, -30}));
    // The wide block carries both offsets: -40 from the strip and -30 from the page around it.
    EXPECT_EQ(f.origin("wide"), (ui::Point{-40, -30}));
    // The hit areas moved with the content: the strip is now 30 px higher.
    EXPECT_FALSE(f.wheel({-40, 0}, true, {20, 190}));
}

TEST(ScrollHandle, MetricsAreReadableAfterLayoutAndMovesApplyNextFrame) {
    Fixture f;
    ui::ScrollHandle handle;
    auto tree = [&] {
        std::vector<ui::AnyElement> rows;
        for (uint64_t i = 0; i < 10; ++i) {
            rows.push_back(div().id(ui::ElementId("row", i)).h(px(30)).flex_shrink_0());
        }
        return div().size_full().child(div()
                                           .id("box")
                                           .size(px(100))
                                           .overflow_y_scroll()
                                           .track_scroll(handle)
                                           .p(px(5))
                                           .children(std::move(rows)));
    };
    f.draw(tree());
    // 10 rows of 30 and 5 px of padding at each end in a 100 px box.
    EXPECT_EQ(handle.max_offset(), (ui::Point{0, 210}));
    EXPECT_EQ(handle.bounds(), (ui::Bounds{{0, 0}, {100, 100}}));
    EXPECT_TRUE(f.frame->wants_another_frame());  // the maximum is new: a view may read it
    f.draw(tree());
    // The same maximum twice asks for nothing more; otherwise a window would keep redrawing
    // without end.
    EXPECT_FALSE(f.frame->wants_another_frame());

    struct Case {
        const char* name;
        std::function<void()> move;
        float offset;  // after the next frame
    };
    // The cases share one handle and run in order, each from the offset the one before left. Row 2
    // starts at 5 + 60 = 65, above a view that begins at 115, so the offset becomes -65. Row 3
    // spans 95 to 125, inside the view of 65 to 165, so nothing moves. The -33 counts from the 0
    // that scroll_to_top left.
    const Case cases[] = {
        {"to a row below", [&] { handle.scroll_to_child(6); }, -115},  // 5 + 180 + 30 - 100
        {"to a row above", [&] { handle.scroll_to_child(2); }, -65},
        {"to a row already in view", [&] { handle.scroll_to_child(3); }, -65},
        {"to the bottom", [&] { handle.scroll_to_bottom(); }, -210},
        {"to the top", [&] { handle.scroll_to_top(); }, 0},
        {"by an amount",
         [&] {
             handle.scroll_by({0, -33});
         },
         -33},
        {"past the start",
         [&] {
             handle.set_offset({0, 50});
         },
         0},
        {"past the end",
         [&] {
             handle.set_offset({0, -5000});
         },
         -210},
    };
    for (const Case& c : cases) {
        c.move();
        f.draw(tree());
        // The handle, the frame and the handle's child bounds must all agree; the 5 is the top
        // padding.
        EXPECT_EQ(handle.offset().y, c.offset) << c.name;
        EXPECT_EQ(f.origin(ui::ElementId("row", 0)).y, 5 + c.offset) << c.name;
        EXPECT_EQ(handle.bounds_for_child(0)->top(), 5 + c.offset) << c.name;
    }
}

TEST(ScrollHandle, TextWiderThanItsBoxOverflowsOneFrameLater) {
    Fixture f;
    ui::ScrollHandle handle;
    bool drawn_with_overflow = false;
    auto block = [&](const char* text) {
        // Read while the tree is being built, so it reflects the previous layout, not the one
        // about to run.
        drawn_with_overflow = handle.max_offset().x > 0;
        return div().size_full().child(div()
                                           .id("contents")
                                           .w(px(200))
                                           .overflow_x_scroll()
                                           .track_scroll(handle)
                                           .font_family(ui_test::kFamily)
                                           .whitespace_nowrap()
                                           .child(ui::AnyElement(text)));
    };
    const std::string wide(120, 'm');
    f.draw(block(wide.c_str()));
    EXPECT_FALSE(drawn_with_overflow);
    EXPECT_GT(handle.max_offset().x, 200);
    EXPECT_TRUE(f.frame->wants_another_frame());
    f.draw(block(wide.c_str()));
    EXPECT_TRUE(drawn_with_overflow);
    EXPECT_FALSE(f.frame->wants_another_frame());
    f.draw(block("short"));
    EXPECT_EQ(handle.max_offset().x, 0);
    // Falling back to 0 is a change as well, so a view that showed something because of the
    // overflow gets a frame in which to remove it.
    EXPECT_TRUE(f.frame->wants_another_frame());
}

// A code block that offers "Wrap" once its line is found wider than the block.
struct Block {
    // Kept in the entity so that the maximum found by one layout is still there at the next
    // render.
    ui::ScrollHandle scroll;
    std::string line;
    ui::AnyElement render(ui::Window&, ui::Context<Block>&) {
        // False on the first render, before any layout has measured the line, so "Wrap" can appear
        // only if the window draws again after that layout.
        const bool overflow = scroll.max_offset().x > 0;
        return div()
            .size_full()
            .font_family(ui_test::kFamily)
            .child(overflow ? ui::AnyElement("Wrap") : ui::empty())
            .child(div()
                       .id("contents")
                       .w(px(200))
                       .overflow_x_scroll()
                       .track_scroll(scroll)
                       .whitespace_nowrap()
                       .child(div().id("code").child(ui::AnyElement(line))));
    }
};

TEST(ScrollHandle, AWindowDrawsAgainWhenLayoutFindsOverflow) {
    ui::TestAppContext cx;
    auto block = cx.new_entity<Block>([](ui::Context<Block>&) { return Block{}; });
    block.update(cx, [](Block& b, ui::Context<Block>&) { b.line = std::string(100, 'm'); });
    ui::Window& window = cx.open_window({400, 300}, [&](ui::Window&, ui::App&) { return block; });
    EXPECT_TRUE(window.has_text("Wrap"));
    // The wheel scrolls the block sideways, and the window draws it there.
    window.scroll_wheel({window.bounds_of("contents")->center(), {-70, 0}, true, {}});
    cx.run_until_parked();
    EXPECT_EQ(window.bounds_of("code")->left(), -70);
    // notify tells the window that the entity changed and must be rendered again. The new line
    // fits in 200 px, so the maximum drops to 0 and the old offset of -70 is clamped away.
    block.update(cx, [](Block& b, ui::Context<Block>& c) {
        b.line = "fits";
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_FALSE(window.has_text("Wrap"));
    EXPECT_EQ(window.bounds_of("code")->left(), 0);
}

TEST(UniformList, RendersOnlyTheRowsInView) {
    Fixture f;
    ui::ScrollHandle handle;
    std::vector<size_t> rendered;
    auto tree = [&](size_t count) {
        return div().size_full().child(
            ui::uniform_list("rows", count,
                             [&](size_t i) {
                                 rendered.push_back(i);
                                 return ui::AnyElement(div().id(ui::ElementId("row", i)).h(px(25)));
                             })
                .track_scroll(handle)
                .h(px(100)));
    };
    for (size_t count : {50u, 100000u}) {
        rendered.clear();
        // The handle still holds the offset from the previous count, so each round goes back to
        // the top first.
        handle.set_offset({});
        f.draw(tree(count));
        EXPECT_EQ(rendered, (std::vector<size_t>{0, 1, 2, 3})) << count;
        // For 100000 rows this is 2499900, a whole number that a float still holds exactly, so
        // comparing for equality works.
        EXPECT_EQ(handle.max_offset().y, 25.0f * static_cast<float>(count) - 100) << count;

        EXPECT_TRUE(f.wheel({0, -60}));
        rendered.clear();
        f.draw(tree(count));
        // Row 0 is measured every frame; rows 2 to 6 are in view (50..150 of the content).
        EXPECT_EQ(rendered, (std::vector<size_t>{0, 2, 3, 4, 5, 6})) << count;
        // Row 2 starts at 50, so it stands at 50 - 60 = -10. The view then ends at 160, inside row
        // 6, which begins at 150.
        EXPECT_EQ(f.origin(ui::ElementId("row", 2)).y, -10) << count;
        EXPECT_FALSE(f.frame->has_id(ui::ElementId("row", 1)));

        handle.scroll_to_child(count - 1);
        f.draw(tree(count));
        // The last row ends at the bottom of the 100 px view, so its top is at 100 - 25 = 75.
        EXPECT_EQ(f.origin(ui::ElementId("row", count - 1)).y, 75) << count;
        EXPECT_EQ(handle.bounds_for_child(count - 1)->top(), 75) << count;
        EXPECT_FALSE(f.wheel({0, -10}));  // at the end: the wheel passes on
    }
    // An empty list draws nothing and does not scroll.
    rendered.clear();
    // With no rows, even the measuring of row 0 is skipped, and the maximum is held at 0 rather
    // than the -100 that the formula above would give.
    f.draw(tree(0));
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(handle.max_offset().y, 0);
}

}  // namespace
