#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::files {

namespace csvfieldspan {

inline constexpr std::size_t window = 32;

// The delimiters among the 32 bytes at d, one bit per byte.
inline std::uint32_t delimiterMask(const char* d, char delimiter)
{
#if defined(__SSE2__)
    const __m128i delimiters = _mm_set1_epi8(delimiter);
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), delimiters)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16)), delimiters)));
    return low | high << 16;
#else
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < window; ++i)
        mask |= std::uint32_t{d[i] == delimiter} << i;
    return mask;
#endif
}

} // namespace csvfieldspan

// Where field `index` of a record without quotes, [begin, end) of data,
// starts and ends: between the index-th delimiter and the next (or the
// record's ends). False when the record has fewer fields. Delimiters are
// found 32 bytes at a time; the bytes read past `end` stay within data.
inline bool csvUnquotedField(std::string_view data, std::size_t begin, std::size_t end, char delimiter,
                             std::size_t index, std::size_t& fieldBegin, std::size_t& fieldEnd)
{
    const char* d = data.data();
    std::size_t left = index; // delimiters still to pass before the field
    fieldBegin = begin;
    std::size_t p = begin;
    // 32 bytes at a time, but for the last ones of the data.
    for (; p < end && p + csvfieldspan::window <= data.size(); p += csvfieldspan::window) {
        std::uint32_t mask = csvfieldspan::delimiterMask(d + p, delimiter);
        if (end - p < csvfieldspan::window)
            mask &= (std::uint32_t{1} << (end - p)) - 1;
        for (; left > 0 && mask; --left) {
            fieldBegin = p + static_cast<std::size_t>(__builtin_ctz(mask)) + 1;
            mask &= mask - 1;
        }
        if (left == 0 && mask) {
            fieldEnd = p + static_cast<std::size_t>(__builtin_ctz(mask));
            return true;
        }
    }
    for (; p < end; ++p) {
        if (d[p] != delimiter)
            continue;
        if (left == 0) {
            fieldEnd = p;
            return true;
        }
        if (--left == 0)
            fieldBegin = p + 1;
    }
    fieldEnd = end;
    return left == 0;
}

} // namespace engine::files
