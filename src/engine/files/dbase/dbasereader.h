#pragma once

#include "engine/files/dbase/celldecoder.h"
#include "engine/files/dbase/dbaserange.h"
#include "engine/files/dbase/loadedtable.h"
#include "engine/files/dbase/readingahead.h"

#include "engine/files/vtab/readahead.h"
#include "engine/files/vtab/tablefile.h"
#include "engine/posix/filereader.h"

#include <memory>
#include <vector>

namespace engine::files::dbase {

// Reads a table's records in file order, skipping the records flagged
// deleted. Record ids are record numbers from 0.
//
// The records are read in ranges: on worker threads ahead of the reader
// where the table is large enough (readahead.h), else on the reader's
// thread. The columns the reader asks for in most records are decoded with
// the ranges ahead; the others, memos, and the fields that fail to decode
// are decoded when asked for, so what the reader gets, and where it fails,
// is the same either way.
class DbaseReader : public RecordReader {
public:
    explicit DbaseReader(std::shared_ptr<const LoadedTable> table);
    ~DbaseReader() override;

    bool next() override;
    std::int64_t recordId() const override { return static_cast<std::int64_t>(range_->first + at_); }
    Value cell(int column) override;
    const ReadyRow* readyRow() override { return &ready_; }

private:
    bool takeRange();

    std::shared_ptr<const LoadedTable> table_;
    std::shared_ptr<const posix::FileReader> file_;
    CellDecoder decoder_;
    std::vector<std::size_t> bounds_; // range i holds records [bounds_[i], bounds_[i + 1])
    std::size_t index_ = 0;           // of the next range
    std::unique_ptr<DbaseRange> range_; // the current record's
    std::size_t live_ = 0;              // its place in range_->live
    std::uint32_t at_ = 0;              // and in range_
    const char* current_ = nullptr;
    AskedColumns asked_;
    ReadyRow ready_; // of the current record, where a worker decoded it
    ReaderCore core_; // which the workers keep off
    std::unique_ptr<ReadAhead> ahead_; // last: its workers stop first
};

} // namespace engine::files::dbase
