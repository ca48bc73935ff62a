/*
 * Reads a timestamp by fixed columns, converts it to seconds since 1970 and words its distance
 * from the clock, rounding down. The characters between the numbers are not looked at.
 */
#include "api/ago.h"

#include <cstdint>
#include <optional>

namespace api {

namespace {

// A signed decimal integer filling bytes [from, to): an optional sign, then digits only.
std::optional<std::int64_t> number_at(std::string_view text, std::size_t from, std::size_t to) {
    // Without this test, substr would throw when from lies past the end.
    if (text.size() < to) return std::nullopt;
    std::string_view piece = text.substr(from, to - from);
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar; out-of-range months and days simply
// enter the arithmetic.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years start in March, which puts the leap day last; January and February belong to the year
    // before.
    year -= month <= 2;
    // An era is 400 years. Division truncates towards zero, so negative years are shifted by 399
    // to round down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // Counts from 1 March as 0: 1 April gives (153 + 2) / 5 + 1 - 1 = 31.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era has 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, so the
    // result is 0.
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::string ago(std::string_view timestamp) {
    return ago(timestamp, std::chrono::system_clock::now());
}

std::string ago(std::string_view timestamp, std::chrono::system_clock::time_point now) {
    const auto year = number_at(timestamp, 0, 4);
    const auto month = number_at(timestamp, 5, 7);
    const auto day = number_at(timestamp, 8, 10);
    const auto hour = number_at(timestamp, 11, 13);
    const auto minute = number_at(timestamp, 14, 16);
    if (!year || !month || !day || !hour || !minute) return "";
    // Seconds are optional: a text ending at the minutes counts as second 0.
    const std::int64_t second = number_at(timestamp, 17, 19).value_or(0);

    const std::int64_t moment =
        days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + second;
    const std::int64_t clock =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // A timestamp ahead of the clock gives a negative age, which also reads "just now".
    const std::int64_t age = clock < 0 ? 0 : clock - moment;

    if (age < 60) return "just now";
    if (age < 3600) return std::to_string(age / 60) + " min ago";
    if (age < 86400) return std::to_string(age / 3600) + " h ago";
    // Measures elapsed time, not calendar days: 47 hours is "yesterday", 48 hours is "2 days ago".
    if (age < 172800) return "yesterday";
    return std::to_string(age / 86400) + " days ago";
}

}  // namespace api
