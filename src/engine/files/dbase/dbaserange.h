#pragma once

#include "engine/files/dbase/decodedcells.h"
#include "engine/files/dbase/loadedtable.h"

#include "engine/files/vtab/readahead.h"
#include "engine/posix/filereader.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::files::dbase {

// Records [first, first + count) of a table, their bytes as in the file,
// and the values of some of its columns decoded from those not deleted.
struct DbaseRange : ReadAheadRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::size_t recordLength = 0;
    std::vector<char> records;
    std::vector<std::uint32_t> live; // the places of the records not deleted
    DecodedCells cells;

    const char* record(std::uint64_t i) const { return records.data() + i * recordLength; }
};

// Reads records [first, first + count) of the table into out, and decodes
// `columns` (ascending) of those not deleted. False when `stop` was
// requested first. Throws Error naming the file when it ends before them.
bool dbaseReadRange(const LoadedTable& table, const posix::FileReader& file, std::uint64_t first,
                    std::uint64_t count, const std::vector<int>& columns, const ReadAheadStop* stop,
                    DbaseRange& out);

} // namespace engine::files::dbase
