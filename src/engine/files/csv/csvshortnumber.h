#pragma once

#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::files {

namespace csvshortnumber {

// The number that eight digit values (0 to 9) make, the first byte the
// most significant.
inline std::uint64_t eightDigits(std::uint64_t v)
{
    v = v * 10 + (v >> 8);
    return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)))
            + (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))))
        >> 32;
}

} // namespace csvshortnumber

// csvNumber() of the text of `length` bytes (1 to 16) that ends at `end`, in
// a file without group separators, read sixteen bytes at once: the sixteen
// bytes before `end` must be readable. True, with out set, for an INTEGER
// or REAL of at most 15 digits, which csvNumber() reads the same; false for
// anything else, which csvNumber() decides.
inline bool csvShortNumber(const char* end, std::size_t length, char decimalMark, Value& out)
{
#if defined(__SSE2__)
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (length == 0 || length > 16)
        return false;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const auto start = static_cast<unsigned>(16 - length); // the text's first byte
    const unsigned text = 0xFFFFu << start & 0xFFFFu;
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i nine = _mm_set1_epi8(9);
    const auto digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, nine), values)));
    const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(decimalMark)))) & text;
    const unsigned minus = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')))) & (1u << start);
    // [-]digits[.digits]: one mark at most, not the last byte, digits all else.
    if ((text & ~digits & ~marks & ~minus) || (marks & (marks - 1)) || (marks & 0x8000u))
        return false;
    const unsigned count = static_cast<unsigned>(length) - (minus != 0) - (marks != 0);
    const unsigned first = start + (minus != 0);
    if (count == 0 || count > 15)
        return false;
    // A leading zero makes a code ("007"), which csvNumber() reads as text.
    if (end[static_cast<int>(first) - 16] == '0' && first + 1 < 16 && (digits >> (first + 1) & 1))
        return false;
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i packed = values;
    unsigned decimals = 0;
    if (marks) {
        // The whole part one byte up, over the mark, so the digits close ranks.
        const int mark = __builtin_ctz(marks);
        decimals = 15u - static_cast<unsigned>(mark);
        const __m128i after = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(mark)));
        packed = _mm_or_si128(_mm_and_si128(after, values), _mm_andnot_si128(after, _mm_slli_si128(values, 1)));
    }
    packed = _mm_and_si128(packed, _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - count))));
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&high), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&low), _mm_srli_si128(packed, 8));
    const std::uint64_t number = csvshortnumber::eightDigits(high) * 100000000 + csvshortnumber::eightDigits(low);
    if (!marks) {
        if (minus && number == 0)
            return false; // "-0"
        out = integerValue(minus ? -static_cast<std::int64_t>(number) : static_cast<std::int64_t>(number));
        return true;
    }
    const double value = static_cast<double>(number) / powers[decimals];
    out = realValue(minus ? -value : value);
    return true;
#else
    (void)end;
    (void)length;
    (void)decimalMark;
    (void)out;
    return false;
#endif
}

} // namespace engine::files
