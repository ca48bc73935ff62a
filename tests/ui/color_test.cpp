/*
 * Converts a table of HSLA colours, fractions from 0 to 1, to 8-bit RGBA and compares each channel
 * exactly.
 */
#include "ui/color.h"

#include <gtest/gtest.h>

TEST(Color, HslaToRgba) {
    struct Case {
        ui::Hsla in;
        ui::Rgba out;
    };
    // The half-grey row pins the rounding: 0.5 of 255 is 127.5 and must give 128, for alpha too. A
    // third of a turn of hue is green, two thirds blue.
    const Case cases[] = {
        {ui::hsla(0, 0, 0), {0, 0, 0, 255}},
        {ui::hsla(0, 0, 1), {255, 255, 255, 255}},
        {ui::hsla(0, 1, 0.5f), {255, 0, 0, 255}},
        {ui::hsla(1.0f / 3, 1, 0.5f), {0, 255, 0, 255}},
        {ui::hsla(2.0f / 3, 1, 0.5f), {0, 0, 255, 255}},
        {ui::hsla(1.0f, 1, 0.5f), {255, 0, 0, 255}},  // hue wraps
        {ui::hsla(0, 0, 0.5f, 0.5f), {128, 128, 128, 128}},
        {ui::hsla(0, 2, 2, 2), {255, 255, 255, 255}},  // out of range is clamped
    };
    for (const auto& c : cases) {
        const ui::Rgba got = ui::to_rgba(c.in);
        EXPECT_EQ(got, c.out) << c.in.h << " " << c.in.s << " " << c.in.l << " -> " << int(got.r)
                              << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
    }
}
