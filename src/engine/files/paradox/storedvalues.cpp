#include "engine/files/paradox/storedvalues.h"

#include <bit>
#include <cstddef>

namespace engine::files::paradox {

namespace {

// pxlib turns a day count into a serial day number (a Julian day number)
// by adding this.
constexpr std::int64_t julianDayOfDayZero = 1721425;
constexpr std::int64_t lastDay = 3652059; // 31 December 9999

template <typename Word>
Word bigEndian(const char* data)
{
    Word w = 0;
    for (std::size_t i = 0; i < sizeof w; ++i)
        w = static_cast<Word>(w << 8 | static_cast<unsigned char>(data[i]));
    return w;
}

} // namespace

std::optional<std::int16_t> storedShort(const char* data)
{
    const auto bits = bigEndian<std::uint16_t>(data);
    if (bits == 0)
        return std::nullopt;
    return static_cast<std::int16_t>(bits ^ 0x8000u);
}

std::optional<std::int32_t> storedLong(const char* data)
{
    const auto bits = bigEndian<std::uint32_t>(data);
    if (bits == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(bits ^ 0x8000'0000u);
}

std::optional<double> storedDouble(const char* data)
{
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    const auto bits = bigEndian<std::uint64_t>(data);
    if (bits == 0)
        return std::nullopt;
    return std::bit_cast<double>(bits & sign ? bits & ~sign : ~bits);
}

std::optional<dbase::CivilDate> storedDate(std::int64_t days)
{
    if (days <= 0 || days > lastDay)
        return std::nullopt;
    return dbase::dateOfJulianDay(days + julianDayOfDayZero);
}

} // namespace engine::files::paradox
