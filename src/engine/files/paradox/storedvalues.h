#pragma once

#include "engine/files/dbase/calendar.h"

#include <cstdint>
#include <optional>

namespace engine::files::paradox {

// How a Paradox record holds numbers, read as pxlib's PX_get_data_short,
// _long and _double read them: big-endian with the sign bit flipped, so
// that the bytes sort as the numbers do (a negative double has all its bits
// inverted). All bytes zero is a blank field, nullopt.
std::optional<std::int16_t> storedShort(const char* data);
std::optional<std::int32_t> storedLong(const char* data);
std::optional<double> storedDouble(const char* data);

// The date of a Date field's day count (1 is 1 January of year 1), as
// pxlib's PX_SdnToGregorian gives it; nullopt outside the years 1 to 9999.
std::optional<dbase::CivilDate> storedDate(std::int64_t days);

} // namespace engine::files::paradox
