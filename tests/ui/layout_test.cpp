/*
 * Checks the boxes that flex layout gives to small element trees against fixed numbers. The
 * table-driven test builds a tree, hands it to a ui::Frame and looks the boxes up by element id.
 * The text tests instead take their expected widths, heights and baselines from the same text
 * system the frames use, and the last test drives ui::LayoutEngine directly through node ids.
 * Constructing a Frame already runs the layout, so bounds can be read straight afterwards. Frames
 * within one test share an element state store.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/layout.h"
#include "ui/text.h"

namespace {

using ui::div;
using ui::percent;
using ui::px;

struct Box {
    // Must match an id given in the tree, since the bounds are looked up by it.
    const char* id;
    ui::Bounds bounds;
};

struct Case {
    const char* name;
    // A factory rather than a finished tree: the loop calls it right before the Frame takes the
    // root over.
    std::function<ui::AnyElement()> tree;
    std::vector<Box> expected;
};

// Takes x, y, width, height in that order. Positions count from the window's corner, not the
// parent's: "line" in the nested case below stands at (200, 40) although it is its parent's first
// child.
ui::Bounds b(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// The size is only the flex base, so growing can still change it: a 40 px box with flex_grow(1)
// ends up 60 wide in one case below. Further calls can be chained on the result.
ui::Div boxed(const char* id, float w, float h) { return div().id(id).w(px(w)).h(px(h)); }

// Used for failure messages only.
std::string show(const ui::Bounds& r) {
    return "{" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + "}";
}

// Compares each of the four numbers with a tolerance just under 0.01 px, because shares of free
// space are computed in float and need not come out exact.
bool near(const ui::Bounds& a, const ui::Bounds& e) {
    const auto close = [](float x, float y) { return std::abs(x - y) < 0.01f; };
    return close(a.origin.x, e.origin.x) && close(a.origin.y, e.origin.y) &&
           close(a.size.width, e.size.width) && close(a.size.height, e.size.height);
}

// Runs the table with one new Frame per entry. Sizes a tree leaves open are resolved against the
// 800 × 600 window.
TEST(Layout, BoxesOfSmallTrees) {
    const Case cases[] = {
        {"row with gap stretches heights",
         [] {
             // b starts at 50 + 10 of gap = 60. Neither child sets a height, so both are stretched
             // to the row's 100.
             return div().flex_row().w(px(300)).h(px(100)).gap(px(10))
                 .child(div().id("a").w(px(50)))
                 .child(div().id("b").w(px(60)));
         },
         {{"a", b(0, 0, 50, 100)}, {"b", b(60, 0, 60, 100)}}},
        {"grow shares the free space by factor",
         [] {
             // With a basis of 0 the whole 300 is free space, split 1 : 2 into 100 and 200.
             return div().flex_row().w(px(300)).h(px(10))
                 .child(div().id("a").flex_grow(1).flex_basis(px(0)))
                 .child(div().id("b").flex_grow(2).flex_basis(px(0)));
         },
         {{"a", b(0, 0, 100, 10)}, {"b", b(100, 0, 200, 10)}}},
        {"grow adds to the base size",
         [] {
             // The bases take 100 + 50, and the 150 left goes to a alone, the only one with a grow
             // factor: 100 + 150 = 250.
             return div().flex_row().w(px(300)).h(px(10))
                 .child(div().id("a").w(px(100)).flex_grow(1))
                 .child(div().id("b").w(px(50)));
         },
         {{"a", b(0, 0, 250, 10)}, {"b", b(250, 0, 50, 10)}}},
        {"shrink by base size",
         [] {
             // The bases are 60 too wide. Each child gives up a part in proportion to its base: a
             // loses 60 × 120/160 = 45, b loses 60 × 40/160 = 15.
             return div().flex_row().w(px(100)).h(px(10))
                 .child(div().id("a").w(px(120)))
                 .child(div().id("b").w(px(40)));
         },
         {{"a", b(0, 0, 75, 10)}, {"b", b(75, 0, 25, 10)}}},
        {"no shrink keeps the size and overflows",
         [] {
             // The 60 px that are too much come out of b alone, since a may not shrink: 80 - 60 =
             // 20.
             return div().flex_row().w(px(100)).h(px(10))
                 .child(div().id("a").w(px(80)).flex_shrink_0())
                 .child(div().id("b").w(px(80)));
         },
         {{"a", b(0, 0, 80, 10)}, {"b", b(80, 0, 20, 10)}}},
        {"a column's flex-1 body takes the rest",
         [] {
             // The body gets 200 - 50 = 150 of height; its width comes from stretching across the
             // column.
             return div().flex_col().w(px(200)).h(px(200))
                 .child(div().id("head").h(px(50)))
                 .child(div().id("body").flex_1().min_h(px(0)));
         },
         {{"head", b(0, 0, 200, 50)}, {"body", b(0, 50, 200, 150)}}},
        {"percent, full and rem sizes",
         [] {
             // The root fills the window, so the percentages are of 800 and 600. A rem is the 16
             // passed in the Frame's options, hence 32 × 16.
             return div().flex_row().size_full()
                 .child(div().id("quarter").w(percent(25)).h(percent(50)))
                 .child(div().id("rem").w(ui::rems(2)).h(ui::rems(1)));
         },
         {{"quarter", b(0, 0, 200, 300)}, {"rem", b(200, 0, 32, 16)}}},
        {"padding and margin per side",
         [] {
             // A plain div stacks its children. c starts at 20 + 4 across and 10 + 3 down, and its
             // width is 200 - 20 - 5 of padding - 4 - 6 of margin = 165. d follows c's bottom
             // margin: 13 + 20 + 7 = 40.
             return div().w(px(200)).pt(px(10)).pl(px(20)).pr(px(5))
                 .child(div().id("c").h(px(20)).mt(px(3)).ml(px(4)).mr(px(6)).mb(px(7)))
                 .child(div().id("d").h(px(10)));
         },
         {{"c", b(24, 13, 165, 20)}, {"d", b(20, 40, 175, 10)}}},
        {"negative margin pulls a sibling over",
         [] {
             // b would start at 50; its margin of -10 moves it back to 40, over a's last 10 px.
             return div().flex_row().h(px(10))
                 .child(boxed("a", 50, 10))
                 .child(boxed("b", 50, 10).ml(px(-10)));
         },
         {{"a", b(0, 0, 50, 10)}, {"b", b(40, 0, 50, 10)}}},
        {"justify centre",
         [] {
             // The 200 px left over are halved, so the pair starts at 100.
             return div().flex_row().w(px(300)).h(px(10)).justify_center()
                 .child(boxed("a", 50, 10)).child(boxed("b", 50, 10));
         },
         {{"a", b(100, 0, 50, 10)}, {"b", b(150, 0, 50, 10)}}},
        {"justify end",
         [] {
             return div().flex_row().w(px(300)).h(px(10)).justify_end()
                 .child(boxed("a", 50, 10)).child(boxed("b", 50, 10));
         },
         {{"a", b(200, 0, 50, 10)}, {"b", b(250, 0, 50, 10)}}},
        {"justify space-between",
         [] {
             // The free 150 is split over the two gaps, 75 each: b stands at 50 + 75 = 125.
             return div().flex_row().w(px(300)).h(px(10)).justify_between()
                 .child(boxed("a", 50, 10)).child(boxed("b", 50, 10)).child(boxed("c", 50, 10));
         },
         {{"a", b(0, 0, 50, 10)}, {"b", b(125, 0, 50, 10)}, {"c", b(250, 0, 50, 10)}}},
        {"align items centre and end, self overrides",
         [] {
             // Centring puts mid at (100 - 20) / 2 = 40, and the end of the row leaves 100 - 20 =
             // 80. The last child sets no height, so that self_stretch has something to fill.
             return div().flex_row().w(px(300)).h(px(100)).items_center()
                 .child(boxed("mid", 10, 20))
                 .child(boxed("end", 10, 20).self_end())
                 .child(boxed("start", 10, 20).self_start())
                 .child(div().id("stretch").w(px(10)).self_stretch());
         },
         {{"mid", b(0, 40, 10, 20)},
          {"end", b(10, 80, 10, 20)},
          {"start", b(20, 0, 10, 20)},
          {"stretch", b(30, 0, 10, 100)}}},
        {"column children stretch to the width less their margins",
         [] {
             // 200 less 2 × 10 of padding and 2 × 5 of margin leaves 170, starting at 10 + 5.
             return div().w(px(200)).p(px(10))
                 .child(div().id("c").h(px(10)).m_x(px(5)));
         },
         {{"c", b(15, 10, 170, 10)}}},
        {"auto size wraps the content",
         [] {
             // The inner row's width is 2 + 50 + 4 + 30 + 2 = 88. Its height is the tallest child
             // plus padding, 40 + 4. items_start on the outer row keeps it from being stretched.
             return div().flex_row().items_start()
                 .child(div().id("row").flex_row().p(px(2)).gap(px(4))
                            .child(boxed("a", 50, 20)).child(boxed("b", 30, 40)));
         },
         {{"row", b(0, 0, 88, 44)}, {"a", b(2, 2, 50, 20)}, {"b", b(56, 2, 30, 40)}}},
        {"max stops growth, others take the rest",
         [] {
             // An even split would be 150 each. a is held at 50, and what it cannot take is given
             // to b, which needs the free space to be shared out again after the clamp.
             return div().flex_row().w(px(300)).h(px(10))
                 .child(div().id("a").flex_1().max_w(px(50)))
                 .child(div().id("b").flex_1());
         },
         {{"a", b(0, 0, 50, 10)}, {"b", b(50, 0, 250, 10)}}},
        {"min stops shrinking",
         [] {
             // Shrinking evenly would leave 50 each. a stops at its minimum of 70, so b has to
             // give up the rest and ends at 30.
             return div().flex_row().w(px(100)).h(px(10))
                 .child(div().id("a").w(px(80)).min_w(px(70)))
                 .child(div().id("b").w(px(80)));
         },
         {{"a", b(0, 0, 70, 10)}, {"b", b(70, 0, 30, 10)}}},
        {"min/max height on a column child",
         [] {
             // The limits win over the set heights, 500 becoming 100 and 5 becoming 20, and b's
             // position follows from a's limited height.
             return div().w_full().h(px(300))
                 .child(div().id("a").h(px(500)).max_h(px(100)))
                 .child(div().id("b").h(px(5)).min_h(px(20)));
         },
         {{"a", b(0, 0, 800, 100)}, {"b", b(0, 100, 800, 20)}}},
        {"content minimum keeps a wide child unless overflow is hidden",
         [] {
             // A row item does not shrink below its content by default, so "keeps" stays 200 wide
             // in a 100 px parent. Hidden overflow or an explicit minimum of 0 lifts that floor,
             // and the other two shrink to 100.
             return div().w(px(100))
                 .child(div().id("r1").flex_row()
                            .child(div().id("keeps").child(boxed("wide1", 200, 10))))
                 .child(div().id("r2").flex_row()
                            .child(div().id("gives").overflow_hidden().child(boxed("wide2", 200, 10))))
                 .child(div().id("r3").flex_row()
                            .child(div().id("zero").min_w(px(0)).child(boxed("wide3", 200, 10))));
         },
         {{"keeps", b(0, 0, 200, 10)}, {"gives", b(0, 10, 100, 10)}, {"zero", b(0, 20, 100, 10)}}},
        {"absolute with insets, out of the flow",
         [] {
             // Insets count from the parent's edge and ignore its padding: "tr" is at 200 - 10 -
             // 20 = 170. Left and right together set a width, 200 - 10 - 30 = 160. With no insets,
             // "static" sits at the padded corner, on top of "flow" and not after it.
             return div().w(px(200)).h(px(100)).p(px(7))
                 .child(boxed("flow", 20, 20))
                 .child(boxed("tr", 20, 20).absolute().top(px(5)).right(px(10)))
                 .child(div().id("spread").absolute().left(px(10)).right(px(30)).bottom(px(0)).h(px(8)))
                 .child(boxed("static", 10, 10).absolute());
         },
         {{"flow", b(7, 7, 20, 20)},
          {"tr", b(170, 5, 20, 20)},
          {"spread", b(10, 92, 160, 8)},
          {"static", b(7, 7, 10, 10)}}},
        {"absolute percent sizes use the parent",
         [] {
             return div().w(px(200)).h(px(100))
                 .child(div().id("half").absolute().left(percent(50)).top(px(0)).w(percent(50)).h(percent(100)));
         },
         {{"half", b(100, 0, 100, 100)}}},
        {"relative offsets move without moving siblings",
         [] {
             // b is placed from x = 10, as if a had not moved, then right(2) takes it to 8 and
             // bottom(4) to -4.
             return div().flex_row()
                 .child(boxed("a", 10, 10).relative().left(px(5)).top(px(3)))
                 .child(boxed("b", 10, 10).relative().right(px(2)).bottom(px(4)));
         },
         {{"a", b(5, 3, 10, 10)}, {"b", b(8, -4, 10, 10)}}},
        {"border widths count in the box",
         [] {
             // border_l replaces the left side that border(1) set, so the content starts at 4 and
             // is 100 - 4 - 1 = 95 wide.
             return div().w(px(100)).border(1).border_l(4)
                 .child(div().id("in").h(px(10)));
         },
         {{"in", b(4, 1, 95, 10)}}},
        {"baseline row lines up text inside boxes of a set size",
         [] {
             // Both texts start at the top of their boxes in the same style, so their baselines
             // already agree and neither box moves, despite the different heights.
             return div().flex_row().items_baseline().w(px(300)).h(px(100))
                 .child(boxed("tall", 50, 40).child(ui::text("a")))
                 .child(boxed("short", 50, 20).child(ui::text("b")));
         },
         {{"tall", b(0, 0, 50, 40)}, {"short", b(50, 0, 50, 20)}}},
        {"a wrapping row starts a line where the next item would not fit",
         [] {
             // a and b need 90 with the gap; c would make it 140, so it starts a line. The lines
             // are 20, 10, 10 and 10 high, plus 3 gaps of 5, which gives 65. e is wider than the
             // row but may not shrink, so it sticks out of a line of its own.
             return div().id("wrap").flex_row().flex_wrap().items_start().w(px(100))
                 .gap_x(px(10)).gap_y(px(5))
                 .child(boxed("a", 40, 10)).child(boxed("b", 40, 20)).child(boxed("c", 40, 10))
                 .child(boxed("d", 100, 10)).child(boxed("e", 120, 10).flex_shrink_0());
         },
         {{"wrap", b(0, 0, 100, 65)},
          {"a", b(0, 0, 40, 10)},
          {"b", b(50, 0, 40, 20)},
          {"c", b(0, 25, 40, 10)},
          {"d", b(0, 40, 100, 10)},
          {"e", b(0, 55, 120, 10)}}},
        {"stretched items take their line's height, and lines share what is left",
         [] {
             // Two 60 px items never fit in 100, so there are three lines, 20, 0 and 30 high. With
             // two gaps that is 70, and the remaining 30 adds 10 to each line: 30, 10 and 40. Only
             // b, which has no height, fills its line.
             return div().flex_row().flex_wrap().w(px(100)).h(px(100)).gap_y(px(10))
                 .child(boxed("a", 60, 20))
                 .child(div().id("b").w(px(60)))
                 .child(boxed("c", 60, 30));
         },
         {{"a", b(0, 0, 60, 20)}, {"b", b(0, 40, 60, 10)}, {"c", b(0, 60, 60, 30)}}},
        {"each wrapped line is justified and grows on its own",
         [] {
             // In the first row a and b leave 20 and start at 10, while c alone leaves 60 and
             // starts at 30. In the second, d takes its line's free 20, and f grows from 60 to the
             // full 100.
             return div().w(px(100))
                 .child(div().flex_row().flex_wrap().justify_center()
                            .child(boxed("a", 40, 10)).child(boxed("b", 40, 10))
                            .child(boxed("c", 40, 10)))
                 .child(div().flex_row().flex_wrap()
                            .child(boxed("d", 40, 10).flex_grow(1)).child(boxed("e", 40, 10))
                            .child(boxed("f", 60, 10).flex_grow(1)));
         },
         {{"a", b(10, 0, 40, 10)},
          {"b", b(50, 0, 40, 10)},
          {"c", b(30, 10, 40, 10)},
          {"d", b(0, 20, 60, 10)},
          {"e", b(60, 20, 40, 10)},
          {"f", b(0, 30, 100, 10)}}},
        {"a wrapping row without a width is as wide as its longest line",
         [] {
             // The lines are 30 + 4 + 30 = 64 and 50 wide, since adding c to the first would need
             // 118. The box takes the 64, not the 100 it was offered.
             return div().w(px(100)).items_start()
                 .child(div().id("wrap").flex_row().flex_wrap().gap_x(px(4))
                            .child(boxed("a", 30, 10)).child(boxed("b", 30, 10))
                            .child(boxed("c", 50, 10)));
         },
         {{"wrap", b(0, 0, 64, 20)}, {"b", b(34, 0, 30, 10)}, {"c", b(0, 10, 50, 10)}}},
        {"a wrapping column fills its lines top to bottom, spaced by the other gap",
         [] {
             // a and b together need 60 of the 50 px height, so b starts a second line and c fits
             // below it. The lines are 20 and 30 wide with a gap of 6; the 144 left is halved, so
             // b stands at 20 + 72 + 6 = 98.
             return div().flex_col().flex_wrap().items_start().w(px(200)).h(px(50)).gap_x(px(6))
                 .child(boxed("a", 20, 30)).child(boxed("b", 30, 30)).child(boxed("c", 20, 10));
         },
         {{"a", b(0, 0, 20, 30)}, {"b", b(98, 0, 30, 30)}, {"c", b(98, 30, 20, 10)}}},
        {"nested rows and columns",
         [] {
             // Sizes pass down through the levels: main gets 600 - 40 = 560 of height, side is
             // stretched to it, and content gets 800 - 200 = 600 of width, which its line then
             // fills.
             return div().flex_col().size_full()
                 .child(div().id("top").flex_row().h(px(40))
                            .child(boxed("logo", 40, 40))
                            .child(div().id("title").flex_1()))
                 .child(div().id("main").flex_row().flex_1()
                            .child(div().id("side").w(px(200)))
                            .child(div().id("content").flex_1().flex_col()
                                       .child(div().id("line").h(px(30)))));
         },
         {{"top", b(0, 0, 800, 40)},
          {"title", b(40, 0, 760, 40)},
          {"main", b(0, 40, 800, 560)},
          {"side", b(0, 40, 200, 560)},
          {"content", b(200, 40, 600, 560)},
          {"line", b(200, 40, 600, 30)}}},
    };
    ui::ElementStateStore state;
    for (const Case& c : cases) {
        ui::Frame frame(c.tree(), {{800, 600}, 16, std::nullopt}, ui_test::text_system(), state);
        for (const Box& box : c.expected) {
            const auto got = frame.bounds_of(box.id);
            // A missing id ends the whole test here, before got is dereferenced. A wrong box below
            // is only recorded, and the remaining cases still run.
            ASSERT_TRUE(got) << c.name << ": no " << box.id;
            EXPECT_TRUE(near(*got, box.bounds)) << c.name << ": " << box.id << " is " << show(*got)
                                                << ", expected " << show(box.bounds);
        }
    }
}

}  // namespace

namespace {

// Shapes the same words directly and uses the result as the expected value, so no pixel sizes of a
// font are written down here.
TEST(Layout, TextIsMeasuredByTheTextSystem) {
    ui::TextSystem& ts = ui_test::text_system();
    ui::ElementStateStore state;
    const std::string words = "several words that need more than one line here";
    const float lh = 20;
    // Uses the test's ts and state by reference. The frame comes back on the heap, so several can
    // stay alive side by side.
    auto frame_of = [&](ui::AnyElement root) {
        return std::make_unique<ui::Frame>(std::move(root), ui::Frame::Options{{800, 600}, 16, {}},
                                           ts, state);
    };
    // One run covers the whole string, its length counted in bytes.
    const std::vector<ui::TextRun> runs{{words.size(), {ui_test::kFamily}, {}, {}, {}, {}}};
    const auto one_line = ts.shape_line(words, 16, lh, runs);

    // Wrapped at the column's width: as many rows as the text system says.
    auto wrapped = frame_of(div().w(px(120)).text_size(px(16)).line_height(px(lh)).child(
        div().id("box").child(ui::text(words))));
    // The wrap width has to equal the column's 120 for the row counts to agree.
    const auto rows = ts.shape_line(words, 16, lh, runs, {.wrap_width = 120})->rows();
    // Without this a string that fits in one row would pass the height check and say nothing about
    // wrapping.
    ASSERT_GT(rows, 1u);
    EXPECT_FLOAT_EQ(wrapped->bounds_of("box")->size.height, lh * static_cast<float>(rows));

    // A row sizes a text leaf to its one-line width; nowrap keeps one line in a narrow box.
    auto row = frame_of(div().flex_row().items_start().text_size(px(16)).line_height(px(lh)).child(
        div().id("fit").child(ui::text(words))));
    EXPECT_NEAR(row->bounds_of("fit")->size.width, one_line->width(), 0.01);
    EXPECT_FLOAT_EQ(row->bounds_of("fit")->size.height, lh);
    // A capped box in a row wraps at its cap, however wide its text asked to be, in any depth.
    for (const bool nested : {false, true}) {
        // Nested, the limit sits on an inner div, and the outer box must take over both the
        // limited width and the height that results from wrapping. The element is moved into the
        // frame, so each round builds its own.
        ui::AnyElement cap =
            nested
                ? ui::AnyElement(div().id("cap").child(div().max_w(px(120)).child(ui::text(words))))
                : ui::AnyElement(div().id("cap").max_w(px(120)).child(ui::text(words)));
        auto capped =
            frame_of(div().flex_row().items_start().text_size(px(16)).line_height(px(lh)).child(
                std::move(cap)));
        // The width is the cap itself, not that of the longest wrapped row.
        EXPECT_FLOAT_EQ(capped->bounds_of("cap")->size.width, 120) << nested;
        EXPECT_FLOAT_EQ(capped->bounds_of("cap")->size.height, lh * static_cast<float>(rows))
            << nested;
    }
    // The text style is set on the column and reaches the text two levels down.
    auto nowrap =
        frame_of(div().w(px(100)).text_size(px(16)).line_height(px(lh)).whitespace_nowrap().child(
            div().id("one").child(ui::text(words))));
    EXPECT_FLOAT_EQ(nowrap->bounds_of("one")->size.height, lh);

    // Truncated in the room a row leaves it (minimum width 0), cut with "…".
    auto cut = frame_of(
        div()
            .flex_row()
            .w(px(200))
            .text_size(px(16))
            .line_height(px(lh))
            .child(div().w(px(40)).flex_shrink_0())
            .child(div().id("name").flex_1().min_w(px(0)).truncate().child(ui::text(words))));
    // 200 less the fixed 40. The minimum of 0 lets the box become narrower than its text.
    EXPECT_NEAR(cut->bounds_of("name")->size.width, 160, 0.01);
    ASSERT_EQ(cut->texts().size(), 1u);
    const std::string shown = cut->texts()[0].text;
    // The ellipsis is three bytes long in UTF-8, so the last three bytes are compared.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(cut->texts()[0].bounds.size.width, 160.0f);

    // A text's rows are as high as the line height, in px, rems or relative to the font size.
    struct Height {
        ui::Length line_height;
        float expected;
    };
    // At a font size of 16, two rems are 2 × 16 = 32 and 150 percent is 1.5 × 16 = 24.
    for (const Height& h :
         {Height{px(30), 30}, Height{ui::rems(2), 32}, Height{percent(150), 24}}) {
        auto f = frame_of(div()
                              .flex_row()
                              .items_start()
                              .text_size(px(16))
                              .line_height(h.line_height)
                              .child(div().id("t").child(ui::text("x"))));
        EXPECT_FLOAT_EQ(f->bounds_of("t")->size.height, h.expected);
    }
    // The percentage is of the text's own size, 2 × 16 = 32, not of the 16 px rem.
    auto rem_text = frame_of(div()
                                 .flex_row()
                                 .items_start()
                                 .text_size(ui::rems(2))
                                 .line_height(percent(100))
                                 .child(div().id("t").child(ui::text("x"))));
    EXPECT_FLOAT_EQ(rem_text->bounds_of("t")->size.height, 32);
}

// Adds each box's top to its text's baseline and expects the same height in the window for all
// three.
TEST(Layout, BaselineAlignmentLinesUpFirstBaselines) {
    ui::TextSystem& ts = ui_test::text_system();
    ui::ElementStateStore state;
    ui::Frame frame(
        div()
            .flex_row()
            .items_baseline()
            .child(div().id("small").text_size(px(12)).line_height(px(16)).child(ui::text("small")))
            .child(div().id("big").text_size(px(32)).line_height(px(40)).child(ui::text("Big")))
            .child(div().id("padded").pt(px(30)).text_size(px(12)).line_height(px(16)).child(
                ui::text("low"))),
        {{800, 600}, 16, {}}, ts, state);
    // Gives the distance from the top of the line to its baseline. Size and line height must
    // repeat those in the tree above, or the sums do not match.
    const auto baseline = [&](const char* text, float size, float lh) {
        const std::string t = text;
        const std::vector<ui::TextRun> runs{{t.size(), {ui_test::kFamily}, {}, {}, {}, {}}};
        return ts.shape_line(t, size, lh, runs)->baseline();
    };
    const float small = frame.bounds_of("small")->origin.y + baseline("small", 12, 16);
    const float big = frame.bounds_of("big")->origin.y + baseline("Big", 32, 40);
    // The 30 is the box's top padding, which lies between its edge and the text.
    const float padded = frame.bounds_of("padded")->origin.y + 30 + baseline("low", 12, 16);
    EXPECT_NEAR(small, big, 0.01);
    EXPECT_NEAR(padded, big, 0.01);
    // Rules out a row that leaves its small text at the top: that box has to be pushed down to
    // meet the others.
    EXPECT_GT(frame.bounds_of("small")->origin.y, 0);
}

TEST(Layout, PlacesBoxesWhateverOrderTheirNodesWereAddedIn) {
    // A row in a row; the engine may also hold nodes outside the tree, between its own, and a
    // child listed twice.
    ui::Style row;
    row.direction = ui::FlexDirection::Row;
    row.padding = {px(5), px(5), px(5), px(5)};
    ui::Style box;
    box.width = px(20);
    box.height = px(10);
    box.margin.left = px(3);
    // InTurn adds just the tree's nodes, StrayNodes puts unattached ones between them, and
    // ChildTwice lists c two times in the same parent.
    enum class Order { InTurn, StrayNodes, ChildTwice };
    for (const Order order : {Order::InTurn, Order::StrayNodes, Order::ChildTwice}) {
        ui::LayoutEngine engine;
        // Children are added before their parents, because add_node takes the ids of the children.
        const ui::LayoutId a = engine.add_node(box, {});
        if (order == Order::StrayNodes) engine.add_node(box, {});
        const ui::LayoutId c = engine.add_node(box, {});
        std::vector<ui::LayoutId> children{a, c};
        if (order == Order::ChildTwice) children.push_back(c);
        const ui::LayoutId inner = engine.add_node(row, children);
        if (order == Order::StrayNodes) engine.add_node(row, {});
        // A pointer and a count pass the single child without a vector.
        const ui::LayoutId root = engine.add_node(row, {&inner, 1});
        engine.compute(root, {200, 100});
        // Each child takes 3 of margin + 20, so two need 46 and three need 69; with 10 of padding
        // that is 56 or 79. Whole numbers like these are exact in float, so plain equality works.
        EXPECT_EQ(engine.bounds(inner), b(5, 5, order == Order::ChildTwice ? 79 : 56, 20));
        // 5 of the root's padding + 5 of the inner row's + 3 of margin = 13. Each further place is
        // 23 on: c is at 36, and its second place is at 59.
        EXPECT_EQ(engine.bounds(a), b(13, 10, 20, 10));
        // Listed twice, it stands where its last place put it.
        EXPECT_EQ(engine.bounds(c), b(order == Order::ChildTwice ? 59 : 36, 10, 20, 10));
    }
}

}  // namespace
