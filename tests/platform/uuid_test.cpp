/*
 * Checks the form and freshness of generated ids, and the text made from sixteen known bytes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/uuid.h"

namespace {

TEST(Uuid, VersionFourInLowerCaseHyphenatedText) {
    // The fixed 4 is the version; the 8, 9, a or b opening the fourth group carries the variant
    // bits.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = platform::uuid_v4_text();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u) << "every id is fresh";
    EXPECT_EQ(platform::uuid_text({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77, 0x88, 0x99, 0xaa,
                                   0xbb, 0xcc, 0xdd, 0xee, 0xff}),
              "00112233-4455-4677-8899-aabbccddeeff");
}

}  // namespace
