/*
 * Tests the zoom level: its steps, its saved form, its limits and its way to and from the settings
 * file. target, saved_value, sanitized and from_setting are checked by their results alone, while
 * apply changes the global zoom::LEVEL and writes the file. The tests of apply therefore run in a
 * fixture with its own home folder.
 */
#include "zoom/zoom.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "preferences/preferences.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

TEST(Zoom, StepsThroughSixteenLevels) {
    struct Case {
        float level;
        int step;
        float target;
    };
    // A step goes to the next tenth in its direction, so 1.234 becomes 1.3 or 1.2, and a step of 0
    // returns to 1.0. A level already at or past the end comes back as it is.
    const Case cases[] = {
        {1.0f, 1, 1.1f},     {1.1f, -1, 1.0f},   {1.0f, 0, 1.0f},       {1.7f, 0, 1.0f},
        {0.5f, 1, 0.6f},     {1.9f, 1, 2.0f},    {2.0f, 1, 2.0f},       {0.5f, -1, 0.5f},
        {0.6f, -5, 0.5f},    {1.0f, 7, 1.1f},    {1.0f, -7, 0.9f},    // only the sign counts
        {1.234f, 1, 1.3f},   {1.234f, -1, 1.2f}, {1.1004f, 1, 1.2f},  // within the tolerance
        {1.0995f, -1, 1.0f}, {1.102f, 1, 1.2f},  {1.102f, -1, 1.1f},  // just outside it
        {0.55f, -1, 0.5f},   {1.95f, 1, 2.0f},   {2.0004f, 1, 2.0004f}, {0.4996f, -1, 0.4996f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(zoom::target(c.level, c.step), c.target) << c.level << " " << c.step;
}

TEST(Zoom, FifteenStepsUpReachTwo) {
    float level = 0.5f;
    for (int i = 0; i < 15; ++i) level = zoom::target(level, 1);
    // Compared exactly: repeatedly adding 0.1f could drift away from 2.0, so rounding errors must
    // not build up over the steps.
    EXPECT_EQ(level, 2.0f);
    EXPECT_EQ(zoom::target(level, 1), 2.0f);
}

TEST(Zoom, SavedFormOfEachLevel) {
    struct Case {
        float level;
        const char* json;
    };
    // The long decimals are floats widened to double, as 1.1f has no exact binary form. The level
    // is rounded to hundredths first: 1.234 is saved as 1.23.
    const Case cases[] = {
        {1.1f, "1.100000023841858"},
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {1.5f, "1.5"},
        {2.0f, "2.0"},
        {0.6f, "0.6000000238418579"},
        {1.234f, "1.2300000190734863"},
        {1.1004f, "1.100000023841858"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nlohmann::json(zoom::saved_value(c.level)).dump(), c.json) << c.level;
}

TEST(Zoom, SanitizedStaysInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    };
    // Finite values go to the nearer limit, but infinities and NaN give the default: 9 becomes
    // 2.0, infinity 1.0.
    const Case cases[] = {{1.3f, 1.3f}, {0.1f, 0.5f}, {9.0f, 2.0f},         {-1.0f, 0.5f},
                          {inf, 1.0f},  {-inf, 1.0f}, {std::nanf(""), 1.0f}};
    for (const Case& c : cases) EXPECT_EQ(zoom::sanitized(c.in), c.out) << c.in;
}

namespace {

// A settings file of its own in a fresh home folder, and the level put back afterwards.
class ZoomSaving : public ::testing::Test {
protected:
    ZoomSaving() {
        env_.set("HOME", home_.path().string()).set("XDG_CONFIG_HOME", home_.path().string());
    }
    ~ZoomSaving() override { zoom::LEVEL = 1.0f; }

    // Reads the file anew on each call. A missing or empty file gives "(no file)", a file without
    // the key gives "null".
    std::string saved() {
        std::ifstream in(home_.path() / "Velmora" / "desktop.json");
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.empty()) return "(no file)";
        auto zoom = preferences::Json::parse(text).value("zoom", preferences::Json());
        return zoom.dump();
    }

    testing_support::TempDir home_;
    testing_support::ScopedEnv env_;
};

}  // namespace

TEST_F(ZoomSaving, SavesEachChangeAndNothingElse) {
    struct Case {
        float start;
        int step;
        bool changed;
        float level;
        const char* saved;  // "zoom" in the file afterwards
    };
    // The rows share one file and depend on their order: the three unchanged rows expect the "1.0"
    // that the second row saved.
    const Case cases[] = {
        {1.0f, 1, true, 1.1f, "1.100000023841858"},
        {1.1f, -1, true, 1.0f, "1.0"},
        {1.0f, 0, false, 1.0f, "1.0"},  // nothing written: the file keeps the last value
        {2.0f, 1, false, 2.0f, "1.0"},
        {0.5f, -1, false, 0.5f, "1.0"},
        {1.234f, 1, true, 1.3f, "1.2999999523162842"},
        {1.234f, -1, true, 1.2f, "1.2000000476837158"},
        {1.5f, 0, true, 1.0f, "1.0"},
        {1.9f, 1, true, 2.0f, "2.0"},
        {0.6f, -1, true, 0.5f, "0.5"},
    };
    EXPECT_EQ(saved(), "(no file)");
    // Relies on the level being 1.0 already, so that a reset changes nothing and must not create
    // the file.
    EXPECT_FALSE(zoom::apply(0));
    EXPECT_EQ(saved(), "(no file)");
    for (const Case& c : cases) {
        zoom::LEVEL = c.start;
        EXPECT_EQ(zoom::apply(c.step), c.changed) << c.start << " " << c.step;
        EXPECT_FLOAT_EQ(zoom::LEVEL, c.level) << c.start << " " << c.step;
        EXPECT_EQ(saved(), c.saved) << c.start << " " << c.step;
    }
}

TEST(Zoom, StartsFromTheSavedSetting) {
    struct Case {
        const char* json;  // nullptr: no setting
        float level;
    };
    // 1e39 is valid as a double but beyond the range of float, and gives the default 1.0.
    // 18446744073709551615 fits in a float and is limited to 2.0. Values that are not numbers give
    // 1.0 too, even the string "1.5".
    const Case cases[] = {
        {"1.5", 1.5f},   {"3", 2.0f},     {"0.1", 0.5f},     {"-2", 0.5f},
        {"1", 1.0f},     {"1e39", 1.0f},  {"-1e39", 1.0f},   {"2.0", 2.0f},
        {"0.5", 0.5f},   {"1.25", 1.25f}, {"\"1.5\"", 1.0f}, {"true", 1.0f},
        {"false", 1.0f}, {"null", 1.0f},  {"[1.5]", 1.0f},   {"18446744073709551615", 2.0f},
        {nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        std::optional<api::Json> value;
        if (c.json) value = api::Json::parse(c.json);
        EXPECT_EQ(zoom::from_setting(value), c.level) << (c.json ? c.json : "none");
    }
}
