#pragma once

#include "engine/files/dbase/decodedcells.h"
#include "engine/files/paradox/blockchain.h"
#include "engine/files/paradox/fielddecoder.h"
#include "engine/files/paradox/paradoxheader.h"

#include "engine/files/vtab/readahead.h"
#include "engine/posix/filereader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::files::paradox {

// The blocks of a table, read in runs: blocks mostly follow each other in
// the file, so a run of them is read at once and kept while the blocks
// asked for fall inside it.
class BlockRuns {
public:
    BlockRuns(const posix::FileReader& file, const ParadoxHeader& header, std::string fileName);

    // The bytes of block `number`, valid until the next call. Throws Error
    // naming the file when the block cannot be read.
    const char* block(int number);

private:
    const posix::FileReader& file_;
    const ParadoxHeader& header_;
    std::string fileName_;
    std::vector<char> run_;
    int runFirst_ = 0; // number of the first block in run_, 0 when none
    int runBlocks_ = 0;
};

// Blocks [first, first + blocks.size()) of a table's chain, with their
// records and the values of some of its columns decoded.
struct ParadoxRange : ReadAheadRange {
    std::size_t first = 0;
    std::vector<const char*> blocks; // each block's bytes, in `bytes` or a reader's runs
    std::vector<std::size_t> records; // per block, the place of its first record in the range
    std::vector<char> bytes;
    DecodedCells cells; // by the place of a record in the range
};

// Copies blocks [from, to) of the chain into out, through runs, and decodes
// `columns` (ascending) of their records with decoder; firstRecord is the
// number (from 1) of the first, for messages. Memos, blobs and BCD numbers
// are left to the reader. False when `stop` was requested first. Throws
// Error as BlockRuns does.
bool paradoxReadRange(BlockRuns& runs, const ParadoxHeader& header, const std::vector<DataBlock>& chain,
                      std::size_t from, std::size_t to, const std::vector<int>& columns,
                      FieldDecoder* decoder, std::int64_t firstRecord, const ReadAheadStop* stop,
                      ParadoxRange& out);

} // namespace engine::files::paradox
