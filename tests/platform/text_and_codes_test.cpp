/*
 * Table tests for three unrelated helpers: Base64 encoding, finding the time zone's name, and
 * upper-casing. The time zone test builds its own link and files in a temporary directory, so the
 * machine's settings don't matter.
 */
#include "platform/clock/time_zone.h"
#include "platform/crypto/base64.h"
#include "platform/text/case.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(Base64, UsesTheStandardAlphabetWithPadding) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // Lengths one to six cover each padding case. For "f", 0x66 is split into 011001 and 100000,
    // which are 25 and 32, giving "Zg" and two padding signs. The bytes fb ff bf split into 62,
    // 63, 62, 63 and reach the last two letters of the alphabet.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
        {std::string("\0\x10\x83", 3), "ABCD"},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(platform::base64_encode({data, c.bytes.size()}), c.text);
    }
}

TEST(TimeZone, ReadsTheVariableTheLinkOrTheFile) {
    testing_support::TempDir dir;
    const auto zoneinfo = dir.path() / "usr/share/zoneinfo/Europe";
    std::filesystem::create_directories(zoneinfo);
    std::ofstream(zoneinfo / "Paris") << "TZif";
    const auto link = dir.path() / "localtime";
    std::filesystem::create_symlink(zoneinfo / "Paris", link);
    const auto file = dir.path() / "timezone";
    std::ofstream(file) << "America/New_York\n";
    const auto missing = dir.path() / "missing";

    struct Case {
        std::optional<std::string> tz;
        std::filesystem::path localtime, timezone_file;
        std::optional<std::string> name;
    };
    // The variable wins over the link, and the link over the file. A leading colon or zoneinfo
    // path is stripped from the variable, while an empty value or a POSIX rule falls through to
    // the link. A regular file in the link's place yields no name.
    const Case cases[] = {
        {":Asia/Tokyo", link, file, "Asia/Tokyo"},
        {"Asia/Tokyo", missing, missing, "Asia/Tokyo"},
        {"/usr/share/zoneinfo/Asia/Tokyo", missing, missing, "Asia/Tokyo"},
        {"", link, file, "Europe/Paris"},
        {"EST5EDT,M3.2.0", link, file, "Europe/Paris"},
        {std::nullopt, link, file, "Europe/Paris"},
        {std::nullopt, missing, file, "America/New_York"},
        {std::nullopt, file, missing, std::nullopt},
        {std::nullopt, missing, missing, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::time_zone_name({c.tz, c.localtime, c.timezone_file}), c.name)
            << c.tz.value_or("(unset)") << " " << c.localtime << " " << c.timezone_file;
    }
}

TEST(UpperCase, UsesTheFullMapping) {
    struct Case {
        const char* text;
        const char* upper;
    };
    // One character can become two, as ß becomes SS, so the result may have more characters than
    // the input.
    const Case cases[] = {
        {"", ""}, {"abc", "ABC"}, {"é", "É"}, {"ß", "SS"}, {"ﬁ", "FI"}, {"1!", "1!"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::to_upper(c.text), c.upper) << c.text;
}

}  // namespace
