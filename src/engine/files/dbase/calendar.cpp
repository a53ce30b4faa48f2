#include "engine/files/dbase/calendar.h"

namespace engine::files::dbase {

namespace {

constexpr std::int64_t unixEpochJulianDay = 2440588;

bool digitsAt(std::string_view s, std::size_t at, std::size_t n, int& value)
{
    value = 0;
    if (at + n > s.size())
        return false;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to a date, and back (Howard Hinnant's civil calendar
// algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

} // namespace

bool isValidDate(const CivilDate& date)
{
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    const int days = monthDays[date.month - 1] + (date.month == 2 && isLeap(date.year) ? 1 : 0);
    return date.day <= days;
}

CivilDate dateOfJulianDay(std::int64_t julianDay)
{
    return civilFromDays(julianDay - unixEpochJulianDay);
}

std::int64_t julianDayOf(const CivilDate& date)
{
    return daysFromCivil(date.year, static_cast<unsigned>(date.month),
                         static_cast<unsigned>(date.day)) + unixEpochJulianDay;
}

bool parseIsoDate(std::string_view s, CivilDate& d)
{
    return s.size() >= 10 && digitsAt(s, 0, 4, d.year) && s[4] == '-' &&
           digitsAt(s, 5, 2, d.month) && s[7] == '-' && digitsAt(s, 8, 2, d.day) && isValidDate(d);
}

bool parseIsoTime(std::string_view s, std::int64_t& ms)
{
    int h = 0, m = 0, sec = 0;
    if (s.size() < 8 || !digitsAt(s, 0, 2, h) || s[2] != ':' || !digitsAt(s, 3, 2, m) ||
        s[5] != ':' || !digitsAt(s, 6, 2, sec) || h > 23 || m > 59 || sec > 59)
        return false;
    int fraction = 0;
    if (s.size() > 8) {
        const std::size_t digits = s.size() - 9;
        if (s[8] != '.' || digits == 0 || digits > 3 || !digitsAt(s, 9, digits, fraction))
            return false;
        for (std::size_t i = digits; i < 3; ++i)
            fraction *= 10;
    }
    ms = ((h * 60 + m) * 60 + sec) * 1000LL + fraction;
    return true;
}

} // namespace engine::files::dbase
