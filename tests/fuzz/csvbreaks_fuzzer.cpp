// Feeds arbitrary bytes to the CSV break finder with each of its methods
// (byte by byte, SSE2 and, where the processor has it, AVX2) and checks that
// they find the same breaks, walking the text as a reader does and jumping
// ahead by amounts the input chooses. A difference aborts, which libFuzzer
// reports as a crash.

#include "engine/files/csv/csvbreaks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using engine::files::CsvBreaks;

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The breaks found from 0, each search starting after the last break plus
// the skip the input's byte there asks for.
std::vector<std::size_t> walk(std::string_view text, char quote, CsvBreaks::Method method)
{
    CsvBreaks breaks(text, quote, method);
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t p = breaks.next(at);
        require(p >= at && p <= text.size(), "a break at or after the search's start");
        found.push_back(p);
        at = p + 1 + (p < text.size() ? static_cast<unsigned char>(text[p]) % 3 * 29 : 0);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char quotes[] = {'"', '\'', '\0', static_cast<char>(data[0])};
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<CsvBreaks::Method> methods{CsvBreaks::Method::Bytes, CsvBreaks::Method::Sse2};
    if (CsvBreaks::fastest() == CsvBreaks::Method::Avx2)
        methods.push_back(CsvBreaks::Method::Avx2);
    for (const char quote : quotes) {
        const std::vector<std::size_t> expected = walk(text, quote, CsvBreaks::Method::Bytes);
        for (const CsvBreaks::Method method : methods) {
            require(walk(text, quote, method) == expected, "every method finds the same breaks");
            const CsvBreaks breaks(text, quote, method);
            const CsvBreaks bytes(text, quote, CsvBreaks::Method::Bytes);
            for (std::size_t block = 0; block < text.size(); block += 64)
                require(breaks.maskAt(block) == bytes.maskAt(block), "every method classifies a block alike");
        }
        // Byte by byte, against the definition of a break.
        CsvBreaks breaks(text, quote, CsvBreaks::Method::Bytes);
        std::size_t expect = 0;
        while (expect < text.size() && text[expect] != '\n' && text[expect] != '\r'
               && !(quote && text[expect] == quote))
            ++expect;
        require(breaks.next(0) == expect, "the first break is the first quote or line end");
    }
    return 0;
}
