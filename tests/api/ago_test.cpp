/*
 * Checks the phrase made from a timestamp text and a clock time. One table moves the clock past a
 * fixed timestamp to find the boundaries between units; the other keeps the clock and varies the
 * text. A text that can't be read gives an empty phrase, and a time ahead of the clock gives "just
 * now".
 */
#include "api/ago.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

// 2026-12-21T10:00:00Z
const system_clock::time_point kNow{seconds{1797847200}};

TEST(Ago, PhrasesTheAgeByItsBoundaries) {
    struct Case {
        long long age;  // seconds before kNow of 2026-12-21T10:00:00
        const char* phrase;
    };
    // Each unit is rounded down: 119 s is 1 min, and 172799 s, one second short of two days, is
    // still yesterday. Days are the largest unit, even at 400 of them.
    const Case cases[] = {
        {0, "just now"},        {59, "just now"},     {60, "1 min ago"},
        {119, "1 min ago"},     {3599, "59 min ago"}, {3600, "1 h ago"},
        {86399, "23 h ago"},    {86400, "yesterday"}, {172799, "yesterday"},
        {172800, "2 days ago"}, {-3600, "just now"},  {400 * 86400, "400 days ago"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api::ago("2026-12-21T10:00:00", kNow + seconds{c.age}), c.phrase) << c.age;
    }
}

TEST(Ago, ReadsTheTimestampByFixedPositions) {
    struct Case {
        const char* timestamp;
        const char* phrase;
    };
    // Digits are taken from fixed places, and the separators may differ. A month, day or hour out
    // of range carries over instead of failing, but a part before the seconds that is no number
    // gives an empty phrase. At 09:54:30 the age is 330 s, so 5 whole minutes.
    const Case cases[] = {
        {"2026-12-21T09:55:00", "5 min ago"},
        {"2026-12-21T09:55:00.123456Z", "5 min ago"},
        {"2026-12-21T09:55:00+05:00", "5 min ago"},  // the zone is not applied
        {"2026-12-21 09:55:00", "5 min ago"},
        {"2026/12/21x09.55.00", "5 min ago"},
        {"2026-12-21T09:55", "5 min ago"},     // no seconds: 0
        {"2026-12-21T09:55:xx", "5 min ago"},  // seconds that are no number: 0
        {"2026-12-21T09:54:30", "5 min ago"},
        {"2026-12-20T10:00:00", "yesterday"},
        {"2026-11-31T10:00:00", "20 days ago"},  // day 31 of November is December 1
        {"2025-12-21T10:00:00", "365 days ago"},
        {"2024-02-29T10:00:00", "1026 days ago"},
        {"1970-01-01T00:00:00", "20808 days ago"},
        {"2026-13-01T10:00:00", "just now"},      // month 13 is next January
        {"2026-12-20T34:00:00", "just now"},      // hour 34 of the day before is today 10:00
        {"2026-+1-01T00:00:00", "354 days ago"},  // a sign with one digit
        {"+026-12-21T10:00:00", "730485 days ago"},
        {"2026-12-21T09:5", ""},  // 15 bytes
        {"2026-12-21", ""},
        {"", ""},
        {"2026-De-21T10:00:00", ""},
        {"2026-12-2 T10:00:00", ""},
        {"2026-12-21T-:00:00", ""},
        {"2026-12-21T10:0\xC3\xA9", ""},  // the minute's end would cut a character
    };
    for (const auto& c : cases) EXPECT_EQ(api::ago(c.timestamp, kNow), c.phrase) << c.timestamp;
}

TEST(Ago, ClockBefore1970CountsAsNoAge) {
    EXPECT_EQ(api::ago("2026-12-21T10:00:00", system_clock::time_point{seconds{-5}}), "just now");
    // Even with such a clock, a text too short to read gives an empty phrase.
    EXPECT_EQ(api::ago("2026-12", system_clock::time_point{seconds{-5}}), "");
}

TEST(Ago, UsesTheWallClock) {
    EXPECT_FALSE(api::ago("1970-01-02T00:00:00").empty());
    // The number grows with the real date, so only the wording after it is checked.
    EXPECT_NE(api::ago("1970-01-02T00:00:00").find(" days ago"), std::string::npos);
}

}  // namespace
