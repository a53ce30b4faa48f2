#pragma once

#include "engine/files/dbase/celldecoder.h"
#include "engine/files/dbase/loadedtable.h"

#include "engine/files/vtab/tablefile.h"
#include "engine/posix/filereader.h"

#include <memory>
#include <vector>

namespace engine::files::dbase {

// Reads a table's records in file order through large reads, skipping the
// records flagged deleted. Record ids are record numbers from 0.
class DbaseReader : public RecordReader {
public:
    explicit DbaseReader(std::shared_ptr<const LoadedTable> table);

    bool next() override;
    std::int64_t recordId() const override { return static_cast<std::int64_t>(index_) - 1; }
    Value cell(int column) override;

private:
    void fill();

    std::shared_ptr<const LoadedTable> table_;
    posix::FileReader file_;
    CellDecoder decoder_;
    std::vector<char> chunk_;
    std::uint64_t chunkFirst_ = 0; // record number of the chunk's first record
    std::uint64_t chunkCount_ = 0; // records in the chunk
    std::uint64_t index_ = 0;      // records passed, the current one included
    const char* current_ = nullptr;
};

} // namespace engine::files::dbase
