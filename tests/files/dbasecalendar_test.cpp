#include "engine/files/dbase/calendar.h"

#include <gtest/gtest.h>

#include <array>

using namespace engine::files::dbase;

namespace {

// Julian day numbers from Python's date.toordinal() + 1721425.
struct DayCase {
    const char* name;
    CivilDate date;
    std::int64_t julianDay;
};

class JulianDays : public testing::TestWithParam<DayCase> {};

TEST_P(JulianDays, ConvertBothWays)
{
    const DayCase& c = GetParam();
    EXPECT_EQ(julianDayOf(c.date), c.julianDay);
    const CivilDate back = dateOfJulianDay(c.julianDay);
    EXPECT_EQ((std::array<int, 3>{back.year, back.month, back.day}),
              (std::array<int, 3>{c.date.year, c.date.month, c.date.day}));
}

INSTANTIATE_TEST_SUITE_P(Dates, JulianDays,
                         testing::Values(DayCase{"first_day", {1, 1, 1}, 1721426},
                                         DayCase{"unix_epoch", {1970, 1, 1}, 2440588},
                                         DayCase{"leap_day_2000", {2000, 2, 29}, 2451604},
                                         DayCase{"after_1900_february", {1900, 3, 1}, 2415080},
                                         DayCase{"last_day", {9999, 12, 31}, 5373484}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    bool valid;
};

class IsoDates : public testing::TestWithParam<ParseCase> {};

TEST_P(IsoDates, OnlyDatesThatExist)
{
    CivilDate d;
    EXPECT_EQ(parseIsoDate(GetParam().text, d), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Texts, IsoDates,
                         testing::Values(ParseCase{"plain", "2024-02-29", true},
                                         ParseCase{"not_a_leap_year", "1900-02-29", false},
                                         ParseCase{"month_13", "2024-13-01", false},
                                         ParseCase{"day_0", "2024-01-00", false},
                                         ParseCase{"year_0", "0000-01-01", false},
                                         ParseCase{"slashes", "2024/01/01", false},
                                         ParseCase{"short", "2024-1-1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    const char* name;
    const char* text;
    std::int64_t milliseconds; // -1: refused
};

class IsoTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimes, Milliseconds)
{
    std::int64_t ms = -1;
    const bool ok = parseIsoTime(GetParam().text, ms);
    EXPECT_EQ(ok ? ms : -1, GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Texts, IsoTimes,
                         testing::Values(TimeCase{"midnight", "00:00:00", 0},
                                         TimeCase{"last_second", "23:59:59", 86'399'000},
                                         TimeCase{"tenths", "00:00:01.5", 1500},
                                         TimeCase{"milliseconds", "00:00:01.025", 1025},
                                         TimeCase{"four_fraction_digits", "00:00:01.0250", -1},
                                         TimeCase{"hour_24", "24:00:00", -1},
                                         TimeCase{"second_60", "12:00:60", -1},
                                         TimeCase{"empty_fraction", "12:00:00.", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
