#pragma once

#include "engine/files/dbase/readingahead.h"
#include "engine/files/paradox/blockchain.h"
#include "engine/files/paradox/fielddecoder.h"
#include "engine/files/paradox/memofile.h"
#include "engine/files/paradox/paradoxheader.h"
#include "engine/files/paradox/paradoxrange.h"
#include "engine/files/paradox/pxdocument.h"
#include "engine/posix/filereader.h"

#include "engine/files/vtab/readahead.h"
#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::files::paradox {

// Reads the records of a Paradox table in the order of its block chain.
// The whole chain is checked when the reader is made, so a damaged table
// fails before its first row.
//
// Where the table is large enough, ranges of its blocks are read on worker
// threads ahead of the reader (readahead.h), with the columns the reader
// asks for in most records decoded there; memos, blobs, BCD numbers and
// the fields that fail to decode are decoded when asked for, so what the
// reader gets, and where it fails, is the same either way.
class ParadoxReader : public RecordReader {
public:
    // Throws Error naming the file when it cannot be read, or when its
    // fields are no longer expected (the file changed since it was listed).
    ParadoxReader(const std::filesystem::path& path, const std::filesystem::path& memoPath,
                  const std::vector<ParadoxField>& expected, const CodePage& codePage);
    ~ParadoxReader() override;

    bool next() override;
    std::int64_t recordId() const override { return recordId_; }
    Value cell(int column) override;
    const ReadyRow* readyRow() override { return &ready_; }

private:
    bool takeRange();
    std::uint64_t recordsIn(const ParadoxRange& range) const;
    // The current record's place in range_.
    std::size_t place() const { return range_->records[block_] + static_cast<std::size_t>(recordInBlock_); }

    std::string fileName_;
    std::shared_ptr<const posix::FileReader> file_;
    ParadoxHeader header_;
    std::vector<DataBlock> chain_;
    std::vector<std::int64_t> recordsBefore_; // per chain block, the records of those before it
    std::unique_ptr<PxDocument> doc_;
    MemoFile memo_;
    std::unique_ptr<FieldDecoder> decoder_;
    std::unique_ptr<BlockRuns> runs_; // the reader's own, once the header is read
    std::vector<std::size_t> bounds_; // range i holds chain blocks [bounds_[i], bounds_[i + 1])
    std::size_t index_ = 0;           // of the next range
    std::unique_ptr<ParadoxRange> range_; // the current record's
    std::size_t block_ = 0;               // its block's place in range_
    int recordInBlock_ = -1;
    const char* record_ = nullptr;
    std::int64_t recordId_ = -1;
    AskedColumns asked_;
    ReadyRow ready_; // of the current record, where a worker decoded it
    ReaderCore core_; // which the workers keep off
    std::unique_ptr<ReadAhead> ahead_; // last: its workers stop first
};

// Reads the header bytes of a Paradox table file (up to its header size).
std::string readHeaderBytes(const posix::FileReader& file);

} // namespace engine::files::paradox
