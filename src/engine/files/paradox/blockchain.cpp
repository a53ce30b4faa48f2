#include "engine/files/paradox/blockchain.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/posix/filereader.h"

#include "engine/error.h"

namespace engine::files::paradox {

namespace {

// Each block starts with the numbers of the next and the previous block and
// the bytes its records take beyond the first one.
constexpr std::size_t blockHeadSize = 6;

[[noreturn]] void broken(const std::string& fileName, const std::string& what)
{
    throw Error(cannotReadTable(fileName) + what);
}

// Records in a block whose head says it holds `extra` bytes beyond its first
// record. A negative size marks an empty block, and so does one beyond the
// block's room (the block of deleted records that Paradox leaves).
int recordsIn(int extra, const ParadoxHeader& h, int number, const std::string& fileName)
{
    const int room = h.blockSize - static_cast<int>(blockHeadSize) - h.recordSize;
    if (extra < 0 || extra > room)
        return 0;
    if (extra % h.recordSize != 0)
        broken(fileName, "block " + std::to_string(number) + " holds " + std::to_string(extra)
                             + " bytes, not a whole number of records");
    return extra / h.recordSize + 1;
}

} // namespace

std::uint64_t blockOffset(const ParadoxHeader& h, int number)
{
    return static_cast<std::uint64_t>(h.headerSize)
        + static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(h.blockSize);
}

std::vector<DataBlock> readBlockChain(const posix::FileReader& file, const ParadoxHeader& h,
                                      const std::string& fileName)
{
    std::vector<DataBlock> chain;
    std::vector<bool> seen(static_cast<std::size_t>(h.fileBlocks) + 1, false);
    std::uint64_t records = 0;
    int previous = 0;
    for (int number = h.firstBlock; number != 0;) {
        if (number < 1 || number > h.fileBlocks)
            broken(fileName, "block " + std::to_string(previous) + " links to block "
                                 + std::to_string(number) + " of "
                                 + std::to_string(h.fileBlocks));
        if (seen[static_cast<std::size_t>(number)])
            broken(fileName, "its chain of blocks comes back to block " + std::to_string(number));
        seen[static_cast<std::size_t>(number)] = true;
        std::array<unsigned char, blockHeadSize> head{};
        if (!file.readFully(blockOffset(h, number), head.data(), head.size()))
            broken(fileName, "block " + std::to_string(number) + " cannot be read");
        const int next = head[0] | head[1] << 8;
        const int extra = static_cast<std::int16_t>(head[4] | head[5] << 8);
        const int n = recordsIn(extra, h, number, fileName);
        chain.push_back({number, n, head});
        records += static_cast<std::uint64_t>(n);
        previous = number;
        number = next;
    }
    if (records != h.recordCount)
        broken(fileName, "its header counts " + std::to_string(h.recordCount)
                             + " records, its blocks hold " + std::to_string(records));
    return chain;
}

} // namespace engine::files::paradox
