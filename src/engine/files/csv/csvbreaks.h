#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine::files {

// Finds the bytes that end a stretch of CSV text outside quotes: the quote,
// a line feed and a carriage return. Classifies 64 bytes at a time with the
// widest vector instructions the processor has, or byte by byte; each way
// gives the same answers. A reader moving forward through the text asks for
// each block once, four at a time.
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
        // Within the blocks classified last, as a scan's next record mostly is.
        if (const std::size_t offset = at - chunk_; offset < chunkBytes) {
            std::size_t i = offset / 64;
            std::uint64_t bits = masks_[i] & (~std::uint64_t{0} << (offset % 64));
            for (;;) {
                if (bits)
                    return chunk_ + i * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                if (++i == chunkBlocks)
                    break;
                bits = masks_[i];
            }
        }
        return nextChunks(at);
    }

    // The breaks among the 64 bytes from `block` (fewer at the end of the
    // data), one bit per byte, the first byte's the lowest.
    std::uint64_t maskAt(std::size_t block) const;

private:
    static constexpr std::size_t chunkBlocks = 4;
    static constexpr std::size_t chunkBytes = chunkBlocks * 64;

    std::size_t nextChunks(std::size_t at);
    void classify(std::size_t chunk);

    std::string_view data_;
    char quote_;
    Method method_;
    std::size_t chunk_ = static_cast<std::size_t>(-1); // where masks_ start
    std::uint64_t masks_[chunkBlocks] = {};
};

} // namespace engine::files
