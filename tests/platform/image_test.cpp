/*
 * Builds small red and blue pictures in memory and checks that decoding and shrinking keep the
 * colours where they belong. The decoding test draws one with Qt, encodes it as PNG, WebP or JPEG,
 * and hands the bytes to the platform code; the shrinking test fills raw RGBA pixels itself. Both
 * then read back corner pixels through one lookup and judge them by loose colour thresholds, since
 * lossy formats don't return exact values.
 */
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <string>
#include <vector>

namespace {

// Creates the application on the first call and returns that same one afterwards. Qt keeps
// references to `argc` and `argv`, so they are static and live as long as the application does.
QGuiApplication& gui() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    return *static_cast<QGuiApplication*>(QGuiApplication::instance());
    (void)app;
}

// 4 × 2: red on the left half, blue on the right.
QImage red_blue() {
    QImage image(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) image.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// The buffer writes straight into `bytes`. A failed save is recorded without ending the test,
// because gtest's ASSERT macros can't be used in a function that returns a value.
std::vector<unsigned char> encode(const QImage& image, const char* format, int quality = 100) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return {bytes.begin(), bytes.end()};
}

// Inserts an EXIF block right after the JPEG's start marker saying "turn 90° clockwise".
std::vector<unsigned char> with_orientation_6(std::vector<unsigned char> jpeg) {
    // The length field 0x22 is 34 and counts itself but not the two marker bytes: 2 + 6 for the
    // Exif name + 8 + 2 + 12 + 4. Adding or removing bytes here means changing it too.
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x', 'i', 'f', 0,
                                  0,    'M',  'M',  0x00, 0x2A, 0,   0,   0,   8,  // TIFF header
                                  0x00, 0x01,                                      // one entry
                                  0x01, 0x12, 0x00, 0x03, 0,    0,   0,   1,  // orientation, short
                                  0x00, 0x06, 0x00, 0x00,                     // = 6
                                  0,    0,    0,    0};                       // no next IFD
    // Skips the two-byte start marker, so the input must hold at least those two bytes.
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    return jpeg;
}

struct Rgb {
    int r, g, b;
};
// Pixels lie row by row, four bytes each: in a picture 4 wide, (3, 1) starts at byte (1 * 4 + 3) *
// 4 = 28. Alpha is left out of the result, and the coordinates aren't checked.
Rgb at(const platform::DecodedImage& d, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * d.width + x) * 4;
    return {d.rgba[i], d.rgba[i + 1], d.rgba[i + 2]};
}
bool reddish(Rgb c) { return c.r > 200 && c.b < 60; }
bool bluish(Rgb c) { return c.b > 200 && c.r < 60; }

TEST(ImageDecode, FormatsOrientationAndLimits) {
    // Has to come before `cases`, whose initialisers already encode images with Qt.
    gui();
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        platform::ImageFormat format;
        int width, height;
        bool left_red;  // else: top red (turned)
    };
    const Case cases[] = {
        {"png", encode(red_blue(), "PNG"), platform::ImageFormat::Png, 4, 2, true},
        {"webp", encode(red_blue(), "WEBP"), platform::ImageFormat::Webp, 4, 2, true},
        {"jpeg turned by its EXIF tag", with_orientation_6(encode(red_blue(), "JPEG")),
         platform::ImageFormat::Jpeg, 2, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::sniff_image_format(c.bytes), c.format) << c.name;
        const auto r = platform::decode_image(c.bytes);
        // Stops the test here on failure, since the lines below dereference `r.image`.
        ASSERT_TRUE(r) << c.name << ": " << r.error;
        EXPECT_EQ(r.image->width, c.width) << c.name;
        EXPECT_EQ(r.image->height, c.height) << c.name;
        if (c.left_red) {
            EXPECT_TRUE(reddish(at(*r.image, 0, 0))) << c.name;
            EXPECT_TRUE(bluish(at(*r.image, 3, 1))) << c.name;
        } else {
            // Turned clockwise: the left (red) half is now at the top.
            EXPECT_TRUE(reddish(at(*r.image, 1, 0))) << c.name;
            // Turning moves source pixel (x, y) to (1 - y, x), so (0, 0) lands on (1, 0) and (3,
            // 1) on (0, 3): the same two source pixels as in the unturned cases.
            EXPECT_TRUE(bluish(at(*r.image, 0, 3))) << c.name;
        }
    }
    // Too large on a side: refused before its pixels are decoded.
    const auto big = platform::decode_image(encode(QImage(300, 10, QImage::Format_RGB32), "PNG"),
                                            {.max_side = 256});
    // One side over the limit is enough: 300 exceeds 256 although the height of 10 fits.
    EXPECT_FALSE(big);
    EXPECT_EQ(big.error, "image too large");
    const std::vector<unsigned char> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
    EXPECT_FALSE(platform::decode_image(junk));
    EXPECT_FALSE(platform::sniff_image_format(junk));
    EXPECT_EQ(platform::image_format_from_mime("image/jpeg"), platform::ImageFormat::Jpeg);
    EXPECT_STREQ(platform::image_mime_type(platform::ImageFormat::Webp), "image/webp");
}

TEST(ImageShrink, FitsTheLongerSideAndKeepsTheProportions) {
    struct Case {
        int width, height, max_side;
        int fitted_width, fitted_height;
    };
    // The shorter side is rounded, 100 * 128 / 300 = 42.67 giving 43, but doesn't drop below 1, as
    // 1000 x 2 shows. Pictures that already fit, such as 64 x 64, keep their size.
    const Case cases[] = {
        {256, 128, 128, 128, 64},  {100, 300, 128, 43, 128}, {64, 64, 128, 64, 64},
        {128, 128, 128, 128, 128}, {1000, 2, 128, 128, 1},   {4, 2, 2, 2, 1},
    };
    for (const Case& c : cases) {
        // Left half red, right half blue, opaque.
        platform::DecodedImage image{c.width, c.height, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool left = x < c.width / 2;
                image.rgba.insert(image.rgba.end(),
                                  {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
            }
        const platform::DecodedImage fitted = platform::shrink_to_fit(image, c.max_side);
        EXPECT_EQ(fitted.width, c.fitted_width) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.height, c.fitted_height) << c.width << "x" << c.height;
        // A wrong size ends the test before `at` could index past the pixels.
        ASSERT_EQ(fitted.rgba.size(), std::size_t(fitted.width) * fitted.height * 4);
        EXPECT_TRUE(reddish(at(fitted, 0, 0))) << c.width << "x" << c.height;
        EXPECT_TRUE(bluish(at(fitted, fitted.width - 1, fitted.height - 1)))
            << c.width << "x" << c.height;
        EXPECT_EQ(fitted.rgba[3], 255);
    }
}

}  // namespace
