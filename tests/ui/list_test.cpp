#include "ui/list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/frame.h"

namespace {

using ui::div;
using ui::px;

// Frame-level tests dispatch without a window or an app: the handlers never touch them.
struct NoHost {
    alignas(64) unsigned char storage[256] = {};
    ui::Window& window() { return *reinterpret_cast<ui::Window*>(storage); }
    ui::App& app() { return *reinterpret_cast<ui::App*>(storage + 128); }
};

// Items 20, 30, 40, 50, 60 px tall, over and over: 200 px every five items.
float height_of(size_t i) { return 20.0f + 10.0f * static_cast<float>(i % 5); }
float top_of(size_t i) {
    float y = 0;
    for (size_t k = 0; k < i; ++k) y += height_of(k);
    return y;
}

struct ListFixture {
    explicit ListFixture(size_t count, float overdraw = 800) : list(count, overdraw) {}

    ui::ElementStateStore state;
    NoHost host;
    ui::ListState list;
    std::unique_ptr<ui::Frame> frame;
    std::vector<size_t> rendered;  // item indices the last frame rendered
    float padding = 0;
    std::function<float(size_t)> height = height_of;

    // A 200 × 300 list filling the window.
    ui::Frame& draw(float width = 200) {
        frame.reset();
        rendered.clear();
        auto root = div().size_full().child(
            ui::list(list,
                     [this](size_t i) {
                         rendered.push_back(i);
                         return ui::AnyElement(div().id(ui::ElementId("item", i)).h(px(height(i))));
                     })
                .id("log")
                .size_full()
                .p(px(padding)));
        frame = std::make_unique<ui::Frame>(std::move(root),
                                            ui::Frame::Options{{width, 300}, 16, ui::Point{50, 50}},
                                            ui_test::text_system(), state);
        return *frame;
    }
    bool wheel(float dy, bool precise = true) {
        return frame->scroll_wheel({{50, 50}, {0, dy}, precise, {}}, host.window(), host.app())
            .redraw;
    }
    std::optional<float> item_top(size_t i) const {
        const auto b = frame->bounds_of(ui::ElementId("item", i));
        if (!b) return std::nullopt;
        return b->top();
    }
    std::vector<bool> measured() const {
        std::vector<bool> out;
        for (size_t i = 0; i < list.item_count(); ++i)
            out.push_back(list.item_height(i).has_value());
        return out;
    }
};

TEST(VariableList, SpliceKeepsMeasurementsOutsideTheRangeAndMovesTheTop) {
    struct Case {
        const char* name;
        size_t begin, end, count;
        std::vector<bool> measured;  // afterwards
        ui::ListOffset top_after;    // from (item 4, offset 7)
    };
    const Case cases[] = {
        {"append", 6, 6, 2, {1, 1, 1, 1, 1, 1, 0, 0}, {4, 7}},
        {"insert before the top", 1, 1, 2, {1, 0, 0, 1, 1, 1, 1, 1}, {6, 7}},
        {"replace before the top", 0, 2, 1, {0, 1, 1, 1, 1}, {3, 7}},
        {"replace the top item", 3, 5, 3, {1, 1, 1, 0, 0, 0, 1}, {3, 0}},
        {"remove after the top", 5, 6, 0, {1, 1, 1, 1, 1}, {4, 7}},
        {"nothing", 2, 2, 0, {1, 1, 1, 1, 1, 1}, {4, 7}},
        {"range past the end is cut", 5, 99, 1, {1, 1, 1, 1, 1, 0}, {4, 7}},
    };
    for (const Case& c : cases) {
        ListFixture f(6);
        f.draw();  // measures all six (they fit, with overdraw)
        f.list.scroll_to({4, 7});
        f.list.splice(c.begin, c.end, c.count);
        EXPECT_EQ(f.measured(), c.measured) << c.name;
        EXPECT_EQ(f.list.logical_scroll_top(), c.top_after) << c.name;
    }
}

TEST(VariableList, MeasuresOnFirstLayoutAndAgainWhenAsked) {
    ListFixture f(10);
    f.draw();
    EXPECT_EQ(f.list.measured_height(), top_of(10));
    // Measured items off screen are not rendered again; visible ones always are.
    f.height = [](size_t i) { return i == 9 ? 100.0f : height_of(i); };
    f.draw();
    EXPECT_EQ(f.list.item_height(9), height_of(9));  // off screen: the old height stays
    f.list.remeasure(8, 10);
    EXPECT_TRUE(f.list.item_height(7));
    EXPECT_FALSE(f.list.item_height(8));
    EXPECT_FALSE(f.list.item_height(9));
    f.draw();
    EXPECT_EQ(f.list.item_height(9), 100.0f);
    EXPECT_EQ(f.list.measured_height(), top_of(10) - height_of(9) + 100);

    f.list.remeasure_all();
    EXPECT_EQ(f.measured(), std::vector<bool>(10, false));
    EXPECT_EQ(f.list.measured_height(), 0);
    f.draw();
    EXPECT_EQ(f.measured(), std::vector<bool>(10, true));

    // A new width measures everything again, since wrapped text changes height.
    f.rendered.clear();
    f.draw(180);
    EXPECT_EQ(f.rendered.size(), 10u);
}

TEST(VariableList, RendersOnlyTheViewportAndTheOverdraw) {
    for (size_t count : {100u, 10000u}) {
        ListFixture f(count, 100);
        f.draw();
        // 300 px of viewport and 100 px of overdraw: items 0..9 (400 px at 200 px per 5).
        EXPECT_EQ(f.rendered, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << count;
        EXPECT_EQ(f.list.first_visible_index(), 0u);
        EXPECT_TRUE(f.frame->has_id(ui::ElementId("item", 8)));   // 290..330
        EXPECT_FALSE(f.frame->has_id(ui::ElementId("item", 9)));  // measured, below the view
        EXPECT_TRUE(f.list.bounds_for_item(9));                   // laid out in the overdraw
        EXPECT_FALSE(f.list.bounds_for_item(10));
        EXPECT_FALSE(f.list.end_visible());
        // Far down, measuring the items above within the overdraw shifts nothing.
        f.list.scroll_to({count / 2, 5});
        f.draw();
        EXPECT_EQ(f.item_top(count / 2), -5.0f) << count;
        EXPECT_TRUE(f.list.item_height(count / 2 - 1));
        EXPECT_LE(f.rendered.size(), 16u) << count;
    }
}

TEST(VariableList, ScrollToAnItemAndAnOffset) {
    struct Case {
        const char* name;
        float padding;
        ui::ListOffset to;
        ui::ListOffset top;  // after the layout
        size_t item;
        float item_top;
    };
    // 20 items: 800 px of content in a 300 px viewport.
    const Case cases[] = {
        {"an item's top at the edge", 0, {6, 0}, {6, 0}, 6, 0},
        {"partly scrolled past", 0, {6, 12}, {6, 12}, 6, -12},
        {"an offset past the item is the next one", 0, {6, 35}, {7, 5}, 8, 35},
        {"near the end the content stops at the bottom", 0, {18, 0}, {13, 10}, 19, 240},
        {"beyond the last item", 0, {99, 0}, {13, 10}, 19, 240},
        {"above an item's top is in the items before it", 0, {6, -45}, {4, 35}, 6, 45},
        {"far above the first item", 0, {6, -5000}, {0, 0}, 0, 0},
        {"padding above the first item", 10, {0, -10}, {0, -10}, 0, 10},
        {"no further up than the padding", 10, {0, -50}, {0, -10}, 0, 10},
        {"padding below the last item", 10, {19, 0}, {13, 20}, 19, 230},
    };
    for (const Case& c : cases) {
        ListFixture f(20);
        f.padding = c.padding;
        f.list.set_follow_end(true);
        f.draw();
        f.list.scroll_to(c.to);
        EXPECT_FALSE(f.list.is_following_end()) << c.name;
        f.list.set_follow_end(false);
        f.draw();
        EXPECT_EQ(f.list.logical_scroll_top(), c.top) << c.name;
        EXPECT_EQ(f.item_top(c.item), c.item_top) << c.name;
        const auto b = f.list.bounds_for_item(c.item);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->top(), c.item_top) << c.name;
        EXPECT_EQ(b->left(), c.padding) << c.name;
        EXPECT_EQ(b->size.width, 200 - 2 * c.padding) << c.name;
    }
}

TEST(VariableList, FollowsTheEndUntilTheUserScrollsAway) {
    ListFixture f(20);
    f.list.set_follow_end(true);
    f.draw();
    EXPECT_TRUE(f.list.is_following_end());
    EXPECT_EQ(f.item_top(19), 240.0f);  // its bottom on the viewport's bottom
    EXPECT_TRUE(f.list.end_visible());

    // New items at the end: still at the end.
    f.list.splice(20, 20, 2);
    f.draw();
    EXPECT_EQ(f.item_top(21), 270.0f);
    EXPECT_TRUE(f.list.is_following_end());

    // Scrolling towards the end while at the end does nothing and lets the wheel pass on.
    EXPECT_FALSE(f.wheel(-30));
    EXPECT_TRUE(f.list.is_following_end());

    // A user scroll away stops following; later items no longer move the view.
    EXPECT_TRUE(f.wheel(3, false));  // three lines of the list's line height
    EXPECT_FALSE(f.list.is_following_end());
    EXPECT_TRUE(f.list.follow_end());
    f.draw();
    const ui::ListOffset top = f.list.logical_scroll_top();
    const float before = *f.item_top(top.item);
    f.list.splice(22, 22, 3);
    f.draw();
    EXPECT_EQ(f.list.logical_scroll_top(), top);
    EXPECT_EQ(f.item_top(top.item), before);
    EXPECT_FALSE(f.list.end_visible());

    // Scrolling back to the end resumes following while the mode is on.
    EXPECT_TRUE(f.wheel(-2000));
    f.draw();
    EXPECT_TRUE(f.list.is_following_end());
    f.list.splice(25, 25, 1);
    f.draw();
    EXPECT_EQ(f.item_top(25), 300.0f - height_of(25));

    // With the mode off, reaching the end does not start following.
    f.list.set_follow_end(false);
    f.wheel(50);
    f.draw();
    f.wheel(-2000);
    f.draw();
    EXPECT_FALSE(f.list.is_following_end());
}

TEST(VariableList, WheelMovesByPixelsOrLinesAndStopsAtTheStart) {
    struct Case {
        const char* name;
        float delta;
        bool precise;
        bool moved;
        ui::ListOffset top;
    };
    const Case cases[] = {
        {"pixels down", -25, true, true, {1, 5}},
        {"pixels down across items", -95, true, true, {3, 5}},
        {"up at the start", 10, true, false, {0, 0}},
        {"lines", -1, false, true, {0, 0}},  // filled in below from the line height
    };
    for (const Case& c : cases) {
        ListFixture f(40);
        f.draw();
        EXPECT_EQ(f.wheel(c.delta, c.precise), c.moved) << c.name;
        f.draw();
        if (c.precise) {
            EXPECT_EQ(f.list.logical_scroll_top(), c.top) << c.name;
        } else {
            const ui::ListOffset top = f.list.logical_scroll_top();
            EXPECT_GT(top.offset + top_of(top.item), 10.0f) << c.name;  // a line is ~20 px
            EXPECT_LT(top.offset + top_of(top.item), 30.0f) << c.name;
        }
    }
}

TEST(VariableList, AShortListStartsAtTheTopAndShowsItsEnd) {
    ListFixture f(3);
    f.list.set_follow_end(true);
    f.draw();
    EXPECT_EQ(f.item_top(0), 0.0f);
    EXPECT_EQ(f.item_top(2), 50.0f);
    EXPECT_TRUE(f.list.end_visible());
    EXPECT_FALSE(f.wheel(20));
    EXPECT_FALSE(f.wheel(-20));

    ListFixture empty(0);
    empty.draw();
    EXPECT_TRUE(empty.list.end_visible());
    EXPECT_EQ(empty.list.logical_scroll_top(), ui::ListOffset{});
    EXPECT_FALSE(empty.wheel(-20));
}

TEST(VariableList, ItemsWrapAtTheListsWidthInTheTextStyleAroundIt) {
    ui::ElementStateStore store;
    ui::ListState list(1);
    const float line = ui_test::text_system().metrics({ui_test::kFamily}, 32).line_height;
    struct Case {
        float width, padding;
        int lines;
    };
    // "wide wide wide" at 32 px is about 220 px wide.
    for (const Case c : {Case{400, 0, 1}, Case{400, 100, 2}, Case{120, 0, 3}}) {
        auto root =
            div()
                .size_full()
                .font_family(ui_test::kFamily)
                .text_size(px(32))
                .child(ui::list(list,
                                [](size_t) {
                                    return ui::AnyElement(div().id("text").child("wide wide wide"));
                                })
                           .size_full()
                           .p(px(c.padding)));
        ui::Frame frame(std::move(root), ui::Frame::Options{{c.width, 300}, 16, std::nullopt},
                        ui_test::text_system(), store);
        EXPECT_EQ(list.item_height(0), line * static_cast<float>(c.lines)) << c.width;
        EXPECT_EQ(frame.bounds_of("text")->size.width, c.width - 2 * c.padding);
        EXPECT_TRUE(frame.has_text("wide wide wide") || frame.has_text("wide wide"));
    }
}

}  // namespace
