/*
 * Checks that the embedded font table holds exactly the listed names and that each one yields data
 * with a TrueType header.
 */
#include "embedded_assets_fonts.h"

#include <gtest/gtest.h>

#include <string>

TEST(EmbeddedFonts, AllFiveAreTrueType) {
    const char* names[] = {"Comfortaa-Regular.ttf", "LibreFranklin-400Regular.ttf",
                           "LibreFranklin-400Regular_Italic.ttf", "LibreFranklin-500Medium.ttf",
                           "LibreFranklin-500Medium_Italic.ttf"};
    EXPECT_EQ(assets::fonts::names().size(), std::size(names));
    for (const char* name : names) {
        auto bytes = assets::fonts::find(name);
        ASSERT_TRUE(bytes) << name;
        // The next check reads four bytes without looking at the size, so a shorter file has to
        // stop the test here.
        ASSERT_GT(bytes->size(), 4u) << name;
        // sfnt version 1.0: the four bytes every TrueType outline font starts with.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), 4),
                  std::string("\0\1\0\0", 4))
            << name;
    }
    // Names match whole, extension included.
    EXPECT_FALSE(assets::fonts::find("Comfortaa-Regular"));
}
