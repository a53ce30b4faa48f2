#pragma once

#include "engine/files/paradox/paradoxheader.h"

#include <array>
#include <string>
#include <vector>

namespace engine::posix {
class FileReader;
}

namespace engine::files::paradox {

// One data block of a table, in the order of the table's block chain.
struct DataBlock {
    int number;  // 1 for the block right after the header
    int records; // records it holds
    std::array<unsigned char, 6> head; // next block, previous block, bytes of records beyond the first
};

// Follows the chain of data blocks from the header's first block and checks
// it: every block inside the file, none twice, each holding a whole number
// of records, and as many records in all as the header counts. Throws Error
// naming fileName when the chain is broken.
std::vector<DataBlock> readBlockChain(const posix::FileReader& file, const ParadoxHeader& header,
                                      const std::string& fileName);

// Where a block starts in the file.
std::uint64_t blockOffset(const ParadoxHeader& header, int number);

} // namespace engine::files::paradox
