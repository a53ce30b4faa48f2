#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine::files {

// Finds the bytes that end a stretch of CSV text outside quotes: the quote,
// a line feed and a carriage return. Classifies 64 bytes at a time with the
// widest vector instructions the processor has, or byte by byte; each way
// gives the same answers. A reader moving forward through the text asks for
// each block once.
class CsvBreaks {
public:
    enum class Method : std::uint8_t { Bytes, Sse2, Avx2 };

    // The fastest method this processor runs.
    static Method fastest();

    // `quote` 0: a dialect without quotes, whose only breaks are line ends.
    CsvBreaks(std::string_view data, char quote, Method method = fastest());

    // The first position at or after `at` that holds a break; the size of
    // the data when none does. An interrupt of the connection is seen every
    // 16 MB of a long line.
    std::size_t next(std::size_t at)
    {
        if (at - block_ < 64) // within the block of the last call, as a scan's next record mostly is
            if (const std::uint64_t bits = mask_ & (~std::uint64_t{0} << (at - block_)))
                return block_ + static_cast<std::size_t>(__builtin_ctzll(bits));
        return nextBlocks(at);
    }

    // The breaks among the 64 bytes from `block` (fewer at the end of the
    // data), one bit per byte, the first byte's the lowest.
    std::uint64_t maskAt(std::size_t block) const;

private:
    std::size_t nextBlocks(std::size_t at);

    std::string_view data_;
    char quote_;
    Method method_;
    std::size_t block_ = static_cast<std::size_t>(-1); // of mask_
    std::uint64_t mask_ = 0;
};

} // namespace engine::files
