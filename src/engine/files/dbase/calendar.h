#pragma once

#include <cstdint>
#include <string_view>

namespace engine::files::dbase {

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Whether the date exists in the proleptic Gregorian calendar (years 1 to 9999).
bool isValidDate(const CivilDate& date);

// Conversions between Gregorian dates and Julian day numbers (2440588 is
// 1970-01-01), the day count of Visual FoxPro's datetime fields.
CivilDate dateOfJulianDay(std::int64_t julianDay);
std::int64_t julianDayOf(const CivilDate& date);

// "YYYY-MM-DD" at the start of text, a date that exists.
bool parseIsoDate(std::string_view text, CivilDate& date);
// "HH:MM:SS" with an optional fraction of up to three digits, as
// milliseconds since midnight.
bool parseIsoTime(std::string_view text, std::int64_t& milliseconds);

} // namespace engine::files::dbase
