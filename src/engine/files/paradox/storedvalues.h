#pragma once

#include "engine/files/dbase/calendar.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace engine::files::paradox {

// How a Paradox record holds numbers, read as pxlib's PX_get_data_short,
// _long and _double read them: big-endian with the sign bit flipped, so
// that the bytes sort as the numbers do (a negative double has all its bits
// inverted). All bytes zero is a blank field, nullopt. Inline: a scan reads
// one for most cells.

template <typename Word>
Word storedBits(const char* data)
{
    Word w;
    std::memcpy(&w, data, sizeof w);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof w == 2)
            w = __builtin_bswap16(w);
        else if constexpr (sizeof w == 4)
            w = __builtin_bswap32(w);
        else
            w = __builtin_bswap64(w);
    }
    return w;
}

inline std::optional<std::int16_t> storedShort(const char* data)
{
    const auto bits = storedBits<std::uint16_t>(data);
    if (bits == 0)
        return std::nullopt;
    return static_cast<std::int16_t>(bits ^ 0x8000u);
}

inline std::optional<std::int32_t> storedLong(const char* data)
{
    const auto bits = storedBits<std::uint32_t>(data);
    if (bits == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(bits ^ 0x8000'0000u);
}

inline std::optional<double> storedDouble(const char* data)
{
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    const auto bits = storedBits<std::uint64_t>(data);
    if (bits == 0)
        return std::nullopt;
    return std::bit_cast<double>(bits & sign ? bits & ~sign : ~bits);
}

// The date of a Date field's day count (1 is 1 January of year 1), as
// pxlib's PX_SdnToGregorian gives it; nullopt outside the years 1 to 9999.
std::optional<dbase::CivilDate> storedDate(std::int64_t days);

} // namespace engine::files::paradox
