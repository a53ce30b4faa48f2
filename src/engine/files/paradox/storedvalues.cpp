#include "engine/files/paradox/storedvalues.h"

namespace engine::files::paradox {

namespace {

constexpr std::int64_t lastDay = 3652059; // 31 December 9999
// Day 1 is this many days after 1 March of year 0, where the calendar
// below starts its years (so that a leap day ends one).
constexpr std::uint32_t daysFromMarchOfYearZero = 305;

} // namespace

// Howard Hinnant's civil_from_days, in unsigned arithmetic: every day here
// is after its start.
std::optional<dbase::CivilDate> storedDate(std::int64_t days)
{
    if (days <= 0 || days > lastDay)
        return std::nullopt;
    const auto z = static_cast<std::uint32_t>(days) + daysFromMarchOfYearZero;
    const std::uint32_t era = z / 146097;
    const std::uint32_t doe = z - era * 146097;                                  // [0, 146096]
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // [0, 365]
    const std::uint32_t mp = (5 * doy + 2) / 153;                                // [0, 11]
    const std::uint32_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint32_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return dbase::CivilDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

} // namespace engine::files::paradox
