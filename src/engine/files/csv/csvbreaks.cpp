#include "engine/files/csv/csvbreaks.h"

#include "engine/threading/interruptflag.h"

#if defined(__x86_64__)
#include <immintrin.h>
#include <sys/platform/x86.h>
#endif

namespace engine::files {

namespace {

constexpr std::size_t blockSize = 64;
constexpr std::size_t interruptStride = 16u << 20;

std::uint64_t bytesMask(const char* d, std::size_t n, char quote)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (d[i] == quote || d[i] == '\n' || d[i] == '\r')
            mask |= std::uint64_t{1} << i;
    return mask;
}

#if defined(__x86_64__)
std::uint64_t sse2Mask(const char* d, char quote)
{
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i feeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(b, quotes),
                                         _mm_or_si128(_mm_cmpeq_epi8(b, feeds), _mm_cmpeq_epi8(b, returns)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    return mask;
}

__attribute__((target("avx2"))) std::uint64_t avx2Mask(const char* d, char quote)
{
    const __m256i quotes = _mm256_set1_epi8(quote);
    const __m256i feeds = _mm256_set1_epi8('\n');
    const __m256i returns = _mm256_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (int i = 0; i < 2; ++i) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 32 * i));
        const __m256i hit = _mm256_or_si256(
            _mm256_cmpeq_epi8(b, quotes), _mm256_or_si256(_mm256_cmpeq_epi8(b, feeds), _mm256_cmpeq_epi8(b, returns)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hit))) << (32 * i);
    }
    return mask;
}
#endif

} // namespace

CsvBreaks::Method CsvBreaks::fastest()
{
#if defined(__x86_64__)
    static const Method method = CPU_FEATURE_ACTIVE(AVX2) ? Method::Avx2 : Method::Sse2;
    return method;
#else
    return Method::Bytes;
#endif
}

CsvBreaks::CsvBreaks(std::string_view data, char quote, Method method)
    : data_(data), quote_(quote ? quote : '\n'), method_(method)
{
}

std::uint64_t CsvBreaks::maskAt(std::size_t block) const
{
    const char* d = data_.data() + block;
    if (block + blockSize > data_.size())
        return bytesMask(d, data_.size() - block, quote_);
    switch (method_) {
#if defined(__x86_64__)
    case Method::Avx2:
        return avx2Mask(d, quote_);
    case Method::Sse2:
        return sse2Mask(d, quote_);
#endif
    default:
        return bytesMask(d, blockSize, quote_);
    }
}

void CsvBreaks::classify(std::size_t chunk)
{
    for (std::size_t i = 0; i < chunkBlocks; ++i) {
        const std::size_t block = chunk + i * blockSize;
        masks_[i] = block < data_.size() ? maskAt(block) : 0;
    }
    chunk_ = chunk;
}

std::size_t CsvBreaks::nextChunks(std::size_t at)
{
    const std::size_t n = data_.size();
    if (at >= n)
        return n;
    std::size_t chunk = at & ~(chunkBytes - 1);
    if (chunk != chunk_)
        classify(chunk);
    for (std::size_t i = (at - chunk) / blockSize;; ++i) {
        if (i == chunkBlocks) {
            chunk += chunkBytes;
            if (chunk >= n)
                return n;
            if (chunk % interruptStride == 0)
                throwIfInterrupted();
            classify(chunk);
            i = 0;
        }
        std::uint64_t bits = masks_[i];
        if (chunk + i * blockSize <= at)
            bits &= ~std::uint64_t{0} << (at - chunk - i * blockSize);
        if (bits)
            return chunk + i * blockSize + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
}

} // namespace engine::files
