/*
 * Renders a small SVG and small bitmaps into a pixel buffer and checks the colours at chosen
 * points, with one test for the fitting arithmetic alone. An element goes through draw, which lays
 * it out in a viewport of the given size and rasterizes it over white; near then compares single
 * pixels and show prints them on failure. The SVG test calls register_icons before drawing,
 * because icons are looked up by name through the asset source.
 */
#include "ui/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <string>

#include "frame_fixture.h"
#include "ui/assets.h"
#include "ui/div.h"
#include "ui/svg.h"

namespace {

using ui::div;
using ui::px;
using ui_test::Frames;

const ui::Hsla kWhite = ui::hsla(0, 0, 1);
// Lightness 0.25 at full saturation comes to about 0,128,0, well apart from both the black in the
// SVG and the white behind it.
const ui::Hsla kGreen = ui::hsla(1.0f / 3, 1, 0.25f);
const ui::Rgba kRed{255, 0, 0, 255};
const ui::Rgba kBlue{0, 0, 255, 255};

// Alpha counts too. The tolerance is inclusive and leaves room for rounding and blending: with 255
// wanted, 247 passes and 246 does not.
bool near(ui::Rgba got, ui::Rgba want, int tolerance = 8) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

std::string show(ui::Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// With the viewport equal to the requested size and a scale of 1, layout pixels and buffer pixels
// coincide, so probes can use layout coordinates.
ui::Pixels draw(ui::AnyElement root, ui::Size size) {
    Frames f;
    f.viewport = size;
    return f.draw(std::move(root)).rasterize(1, kWhite);
}

// Its left half filled, in black: the colour on screen must be the tint's.
const std::string kHalf = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
                          R"(<rect x="0" y="0" width="10" height="20" fill="#000"/></svg>)";

void register_icons() {
    ui::set_asset_source(
        [](std::string_view name) -> std::optional<std::span<const unsigned char>> {
            if (name != "half.svg") return std::nullopt;
            // The span borrows kHalf's storage, which lasts until the program ends; a string local
            // to the callback would leave it dangling.
            return std::span<const unsigned char>(
                reinterpret_cast<const unsigned char*>(kHalf.data()), kHalf.size());
        });
}

TEST(Svg, TintedByTheTextColourTurnedAndSized) {
    register_icons();
    struct Case {
        const char* name;
        float rotation;
        ui::Rgba left, right;
    };
    const ui::Rgba green = ui::to_rgba(kGreen), white = ui::to_rgba(kWhite);
    const Case cases[] = {
        {"upright", 0, green, white},
        {"half a turn", std::numbers::pi_v<float>, white, green},
    };
    for (const Case& c : cases) {
        // Padding of 10 puts the 20 px icon at 10 to 30 on both axes, so x = 13 falls in its left
        // half and x = 26 in its right. The angle is in radians, and pi about the centre swaps the
        // halves.
        const ui::Pixels p = draw(div().text_color(kGreen).p(px(10)).child(
                                      ui::svg("half.svg").size(px(20)).rotate(c.rotation)),
                                  {40, 40});
        EXPECT_TRUE(near(p.at(13, 20), c.left)) << c.name << " " << show(p.at(13, 20));
        EXPECT_TRUE(near(p.at(26, 20), c.right)) << c.name << " " << show(p.at(26, 20));
        // Nothing outside its 20 × 20 box.
        EXPECT_TRUE(near(p.at(5, 20), white)) << c.name;
    }
    // Its own colour wins over the inherited one; an unknown name draws nothing.
    const ui::Pixels own =
        draw(div().text_color(kGreen).child(
                 ui::svg("half.svg").size(px(20)).text_color(ui::hsla(0, 1, 0.5f))),
             {20, 20});
    EXPECT_TRUE(near(own.at(4, 10), kRed)) << show(own.at(4, 10));
    const ui::Pixels none = draw(ui::svg("missing.svg").size(px(20)), {20, 20});
    EXPECT_TRUE(near(none.at(4, 10), white));
}

// Red on the left half, blue on the right: 20 × 10.
ui::ImagePtr red_blue() {
    std::vector<ui::Rgba> px(200);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) px[static_cast<size_t>(y * 20 + x)] = x < 10 ? kRed : kBlue;
    }
    return ui::Image::from_pixels(20, 10, std::move(px));
}

TEST(Image, FitArithmetic) {
    struct Case {
        ui::ObjectFit fit;
        ui::Bounds expected;
    };
    // A 20 × 10 image has side ratios 2 and 4 to this box. Contain takes the smaller: 40 × 20,
    // moved down by (40 - 20) / 2 to y = 20. Cover takes the larger: 80 × 40, starting at x = 10 +
    // (40 - 80) / 2 = -10.
    const ui::Bounds box{{10, 10}, {40, 40}};
    const Case cases[] = {
        {ui::ObjectFit::Fill, box},
        {ui::ObjectFit::Contain, {{10, 20}, {40, 20}}},
        {ui::ObjectFit::Cover, {{-10, 10}, {80, 40}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::fit_image({20, 10}, box, c.fit), c.expected) << static_cast<int>(c.fit);
    }
}

TEST(Image, CoverAndContainOnScreenAndRoundedClip) {
    const ui::Rgba white = ui::to_rgba(kWhite);
    struct Probe {
        int x, y;
        ui::Rgba colour;
    };
    struct Case {
        ui::ObjectFit fit;
        bool round;
        std::vector<Probe> probes;
    };
    // Contain places the picture at y 10 to 30; Cover spans x -20 to 60 with the red-blue border
    // at x = 20. Probes stay several pixels away from these edges, out of reach of blending. The
    // rounded case's corner probes lie about 26 px from the centre, outside a circle of radius 20.
    const Case cases[] = {
        // Contain: letterboxed, white above and below.
        {ui::ObjectFit::Contain,
         false,
         {{5, 2, white}, {5, 20, kRed}, {35, 20, kBlue}, {20, 37, white}}},
        // Cover: the square is full; the outer quarters are cropped.
        {ui::ObjectFit::Cover,
         false,
         {{2, 2, kRed}, {37, 37, kBlue}, {14, 20, kRed}, {26, 20, kBlue}}},
        // Rounded fully: the corners are cut.
        {ui::ObjectFit::Cover,
         true,
         {{1, 1, white}, {38, 38, white}, {8, 20, kRed}, {32, 20, kBlue}}},
    };
    for (const Case& c : cases) {
        auto image = ui::img(red_blue()).size(px(40)).object_fit(c.fit);
        if (c.round) image = std::move(image).rounded_full();
        const ui::Pixels p = draw(std::move(image), {40, 40});
        for (const Probe& pr : c.probes) {
            EXPECT_TRUE(near(p.at(pr.x, pr.y), pr.colour))
                << static_cast<int>(c.fit) << " round " << c.round << " at " << pr.x << "," << pr.y
                << ": " << show(p.at(pr.x, pr.y));
        }
    }
}

TEST(Image, KeepsTheEncodedBytesAndDecodesThem) {
    // A 1 × 1 red PNG.
    const std::vector<uint8_t> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
        0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
        0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const auto image = ui::Image::from_bytes(ui::ImageFormat::Png, png);
    EXPECT_EQ(image->bytes(), png);
    EXPECT_EQ(image->format(), ui::ImageFormat::Png);
    EXPECT_EQ(image->width(), 1);
    EXPECT_EQ(image->height(), 1);
    // Bad data still gives a non-null image, so the failure shows through decodes and not through
    // a null check.
    const auto broken = ui::Image::from_bytes(ui::ImageFormat::Png, {1, 2, 3});
    EXPECT_FALSE(broken->decodes());
    // Drawing one that does not decode draws nothing (and does not fail).
    const ui::Pixels p = draw(ui::img(broken).size(px(10)), {10, 10});
    EXPECT_TRUE(near(p.at(5, 5), ui::to_rgba(kWhite)));
}

}  // namespace
