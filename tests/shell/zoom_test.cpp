#include "zoom/zoom.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

TEST(Zoom, StepsThroughSixteenLevels) {
    struct Case {
        float level;
        int step;
        float target;
    };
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
    EXPECT_EQ(level, 2.0f);
    EXPECT_EQ(zoom::target(level, 1), 2.0f);
}

TEST(Zoom, SavedFormOfEachLevel) {
    struct Case {
        float level;
        const char* json;
    };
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
    const Case cases[] = {{1.3f, 1.3f}, {0.1f, 0.5f}, {9.0f, 2.0f},         {-1.0f, 0.5f},
                          {inf, 1.0f},  {-inf, 1.0f}, {std::nanf(""), 1.0f}};
    for (const Case& c : cases) EXPECT_EQ(zoom::sanitized(c.in), c.out) << c.in;
}
