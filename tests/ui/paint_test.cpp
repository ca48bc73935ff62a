/*
 * Draws small element trees into memory and checks the colours of the resulting pixels. Most tests
 * go through draw, which lays out one tree and rasterizes it over white. Fills, borders, corners
 * and clips are probed at fixed points with is, while text is judged by scanning the whole image
 * and counting coloured pixels, since exact glyph shapes depend on the font. The last test watches
 * the threads of its own process through /proc, so it needs Linux.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/text.h"

namespace {

using ui::div;
using ui::px;

const ui::Hsla kRed = ui::hsla(0, 1, 0.5f);
const ui::Hsla kBlue = ui::hsla(2.0f / 3, 1, 0.5f);
const ui::Hsla kWhite = ui::hsla(0, 0, 1);

// The state store lives only for this call, so no element state passes from one picture to the
// next. The empty option is the pointer position: without one, no hover style applies. Probes must
// stay inside the given size, by default 0 to 99 on both axes.
ui::Pixels draw(ui::AnyElement root, ui::Size size = {100, 100}) {
    ui::ElementStateStore state;
    ui::Frame frame(std::move(root), {size, 16, std::nullopt}, ui_test::text_system(), state);
    return frame.rasterize(1, kWhite);
}

// Each channel may be off by the tolerance, which absorbs rounding: half-opaque red over white
// gives 127.5 for green and blue, and both 127 and 128 pass.
bool is(ui::Rgba got, ui::Rgba want, int tolerance = 3) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

std::string show(ui::Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

TEST(Paint, FillsBordersCornersClipsAndOpacity) {
    struct Probe {
        int x, y;
        ui::Rgba colour;
    };
    struct Case {
        const char* name;
        std::function<ui::AnyElement()> tree;
        std::vector<Probe> probes;
    };
    const ui::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    const Case cases[] = {
        {"fill",
         [&] { return div().child(div().ml(px(10)).mt(px(10)).size(px(20)).bg(kRed)); },
         {{15, 15, red}, {5, 5, white}, {35, 15, white}}},
        {"border per side in its colour over the fill",
         [&] { return div().size(px(40)).bg(kRed).border_l(10).border_t(1).border_color(kBlue); },
         {{5, 20, blue}, {20, 0, blue}, {20, 20, red}, {38, 20, red}}},
        {"a fill at fractional edges covers whole pixels, none of them blended",
         [&] {
             // The edges are rounded, not the size: left 10.4 goes to 10 and right 30.6 to 31, top
             // 10.6 to 11 and bottom 15.9 to 16. Red fills columns 10 to 30 and rows 11 to 15, so
             // it is 21 pixels wide although the width is 20.2.
             return div().child(
                 div().ml(px(10.4f)).mt(px(10.6f)).w(px(20.2f)).h(px(5.3f)).bg(kRed));
         },
         {{10, 11, red}, {30, 15, red}, {31, 11, white}, {10, 10, white}, {10, 16, white}}},
        {"a border at fractional edges lies on whole pixels",
         [&] {
             return div().child(
                 div().ml(px(5.3f)).mt(px(5.3f)).size(px(20)).bg(kRed).border_t(2).border_color(
                     kBlue));
         },
         {{10, 5, blue}, {10, 6, blue}, {10, 7, red}, {4, 10, white}, {5, 10, red}}},
        {"9999 radius makes a circle",
         [&] { return div().size(px(40)).bg(kRed).rounded(9999); },
         {{20, 20, red}, {1, 1, white}, {38, 38, white}, {20, 1, red}}},
        {"one rounded corner",
         [&] { return div().size(px(40)).bg(kRed).rounded_tl(20); },
         {{1, 1, white}, {38, 1, red}, {1, 38, red}, {38, 38, red}}},
        {"overflow hidden clips children",
         [&] {
             return div().size(px(30)).overflow_hidden().child(
                 div().size(px(80)).flex_shrink_0().bg(kBlue));
         },
         {{10, 10, blue}, {50, 10, white}, {10, 50, white}}},
        {"clip per axis",
         [&] {
             // Only x is clipped: the child still shows below the box at (10, 50) but is cut at
             // (50, 10).
             return div().size(px(30)).overflow_x_hidden().child(
                 div().size(px(80)).flex_shrink_0().bg(kBlue));
         },
         {{10, 50, blue}, {50, 10, white}}},
        {"opacity multiplies down the tree",
         [&] { return div().size(px(40)).opacity(0.5f).child(div().size(px(40)).bg(kRed)); },
         {{20, 20, {255, 127, 127, 255}}}},
        {"a shadow falls outside the box",
         [&] {
             return div().p(px(20)).child(
                 div().size(px(40)).bg(kRed).shadow({ui::hsla(0, 0, 0, 0.5f), {0, 6}, 4, 0}));
         },
         {{40, 40, red}}},
    };
    for (const Case& c : cases) {
        const ui::Pixels pixels = draw(c.tree());
        for (const Probe& p : c.probes) {
            const ui::Rgba got = pixels.at(p.x, p.y);
            EXPECT_TRUE(is(got, p.colour)) << c.name << " at " << p.x << "," << p.y << ": "
                                           << show(got) << " vs " << show(p.colour);
        }
    }
    // The shadow darkens what is under the box's lower edge.
    const ui::Pixels shadowed = draw(div().p(px(20)).child(
        div().size(px(40)).bg(kRed).shadow({ui::hsla(0, 0, 0, 0.5f), {0, 6}, 4, 0})));
    // The padded box covers rows 20 to 59 and its shadow is moved down by 6, so row 63 lies below
    // the box but within the shadow, while row 10 is well above both.
    EXPECT_LT(shadowed.at(40, 63).r, 250);
    EXPECT_TRUE(is(shadowed.at(40, 10), white));
}

TEST(Paint, TextDrawsInItsColourInsideItsBox) {
    const ui::Pixels pixels =
        draw(div().p(px(10)).text_color(kBlue).text_size(px(20)).child(ui::text("WWW")), {120, 60});
    int blue_pixels = 0, outside = 0;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const ui::Rgba c = pixels.at(x, y);
            // White has red and green at 255 and blue ink lowers both, so this finds glyph pixels;
            // faint smoothed edges at 200 or more are ignored.
            const bool inked = c.r < 200 || c.g < 200;
            if (!inked) continue;
            if (x < 10 || y < 10 || y > 40) ++outside;
            if (c.b > 200 && c.r < 100) ++blue_pixels;
        }
    }
    EXPECT_GT(blue_pixels, 20);
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

TEST(Paint, StyledRunsDrawTheirBackgroundsAndLines) {
    // "plain marked plain": the middle word has a red background and a thick blue underline.
    const std::string text = "plain marked plain";
    ui::TextHighlight mark;
    mark.background = kRed;
    mark.underline = ui::Underline{kBlue, 3};
    const ui::Pixels pixels = draw(div().p(px(10)).text_size(px(20)).line_height(px(30)).child(
                                       ui::text(text).highlight(6, 12, mark)),
                                   {260, 60});
    // The starting values make a missing background fail: with no red pixel, red_right - red_left
    // is -1 - 260, although the two bounds checks before it would pass.
    int red_left = pixels.width, red_right = -1, blue_rows = 0;
    for (int y = 0; y < pixels.height; ++y) {
        bool blue_row = false;
        for (int x = 0; x < pixels.width; ++x) {
            const ui::Rgba c = pixels.at(x, y);
            if (c.r > 240 && c.g < 30 && c.b < 30) {
                red_left = std::min(red_left, x);
                red_right = std::max(red_right, x);
            }
            if (c.b > 240 && c.r < 30 && c.g < 30) blue_row = true;
        }
        // Adds 1 for a row with any blue in it, so the sum is the line's thickness. Accepting 2 to
        // 4 leaves room for how a 3 px line falls on the pixel grid.
        blue_rows += blue_row;
    }
    // The background covers only the marked word, not the text's start or end.
    EXPECT_GT(red_left, 30);
    EXPECT_LT(red_right, 200);
    EXPECT_GT(red_right - red_left, 30);
    EXPECT_GE(blue_rows, 2);  // a line three pixels thick
    EXPECT_LE(blue_rows, 4);
}

TEST(Paint, HoverRecoloursTextWhileHighlightsKeepTheirColour) {
    // "WWW WWW" with the second word blue; the pointer over the box turns the rest red.
    ui::TextHighlight blue;
    blue.color = kBlue;
    ui::ElementStateStore state;
    const ui::Frame frame(div()
                              .p(px(10))
                              .text_size(px(20))
                              .hover([](ui::StyleRefinement s) { return s.text_color(kRed); })
                              .child(ui::text("WWW WWW").highlight(4, 7, blue)),
                          {{200, 60}, 16, ui::Point{15, 15}}, ui_test::text_system(), state);
    const ui::Pixels pixels = frame.rasterize(1, kWhite);
    int red = 0, blue_pixels = 0, red_right = -1, blue_left = pixels.width;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const ui::Rgba c = pixels.at(x, y);
            if (c.r > 200 && c.g < 100 && c.b < 100) {
                ++red;
                red_right = std::max(red_right, x);
            }
            if (c.b > 200 && c.r < 100 && c.g < 100) {
                ++blue_pixels;
                blue_left = std::min(blue_left, x);
            }
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue_pixels, 20);
    // With no red or no blue pixels this would hold by itself, which is why the counts are checked
    // too. It shows that the hover colour stops before the highlighted word.
    EXPECT_LT(red_right, blue_left);
}

// Threads of this process that Qt's global pool started.
int pooled_threads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps at most 15 characters of a thread name, and "Thread (pooled)" has exactly
        // 15. A thread that ends before its file is read leaves name empty and isn't counted.
        n += name == "Thread (pooled)";
    }
    return n;
}

TEST(Paint, PaintingThreadsLeaveSoonAfterThePaint) {
    // A tall rounded fill is split over Qt's pool.
    draw(div().size(px(600)).bg(kRed).rounded(24), {600, 600});
    // Without this the test would also pass if the paint had used no pool threads at all.
    ASSERT_GT(pooled_threads(), 0);
    // An upper limit, not a fixed wait: the loop ends as soon as the count is 0. Qt's pool keeps
    // idle threads for 30 seconds by default, so ten seconds can tell a shorter lifetime from
    // that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pooled_threads() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pooled_threads(), 0);
}

}  // namespace
