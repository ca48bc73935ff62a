/*
 * Captures stderr around one call, expecting both parts joined unchanged plus a newline.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

TEST(LogProblem, WritesOneLine) {
    testing::internal::CaptureStderr();
    platform::log_problem("velmora: couldn't save ", "disk full");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmora: couldn't save disk full\n");
}
