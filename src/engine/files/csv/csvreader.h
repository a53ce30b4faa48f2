#pragma once

#include "engine/files/csv/csvcontent.h"
#include "engine/files/csv/csvrange.h"
#include "engine/files/vtab/readahead.h"
#include "engine/files/vtab/scanfilter.h"
#include "engine/files/vtab/tablefile.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::files {

// Reads the data records of one version of a CSV file; a record id is the
// byte offset where the record starts. A field that is a number in the
// file's notation reads as INTEGER or REAL, any other as TEXT; an empty
// field reads as NULL, a quoted empty one ("") as an empty text. A record
// with fewer fields than the table has columns reads NULL in the others;
// in one with more, the last column holds the rest of the record as it
// stands in the file.
//
// The data is read in ranges: on worker threads ahead of the reader where
// the file is large enough (readahead.h), else on the reader's thread. A
// range's records are found without splitting them; a field is split when
// a cell of its record is asked for, up to its column, and the columns the
// reader asks for in most records are decoded with the ranges ahead. What
// the reader gets, and where it fails, is the same either way. The mapped
// pages a scan has passed are given back as it goes, so a scan's resident
// memory stays bounded; a later read of them maps them again from the file.
class CsvReader : public RecordReader {
public:
    explicit CsvReader(std::shared_ptr<CsvContent> content);
    ~CsvReader() override;

    bool next() override;
    std::int64_t recordId() const override { return static_cast<std::int64_t>(entry_->begin); }
    Value cell(int column) override;
    const ReadyRow* readyRow() override { return &ready_; }
    void skipRuledOut(const ScanFilter* filter) override;

private:
    // What the reader tells the workers: the columns to decode with the
    // ranges ahead, as it last asked for them, and the pages it has passed.
    struct Shared {
        std::mutex mutex;
        std::vector<int> columns;
        std::size_t releaseTo = 0;
        std::size_t released = 0;
        std::shared_ptr<const ScanFilter> filter; // the workers mark what it rules out
    };

    bool takeRange();
    bool skipping() const { return filter_ && range_->filtered; }
    bool nextInRange();
    bool firstInRange();
    std::unique_ptr<CsvRange> decodedRange();
    void learn();
    void releaseBehind(std::size_t at);
    void prefetchAhead() const;
    Value splitCell(int column);

    std::shared_ptr<CsvContent> content_;
    std::vector<std::size_t> bounds_; // range i is [bounds_[i], bounds_[i + 1])
    std::size_t index_ = 0;           // of the next range
    std::size_t expected_;            // where the next range's records start
    std::int64_t expectedLine_;       // the line there
    std::unique_ptr<CsvRange> range_; // the current record's
    std::size_t at_ = 0;              // its place in range_
    std::size_t keptAt_ = 0;          // at_'s place in range_->kept, when skipping
    std::shared_ptr<const ScanFilter> filter_; // while records are passed over
    const CsvRange::Entry* entry_ = nullptr;
    std::int64_t rangeLine_ = 0; // of range_->start
    std::size_t released_ = 0;   // the pages before it are given back
    CsvRecord record_;
    bool split_ = false;    // whether record_ is the current record
    bool complete_ = false; // whether record_.fields are all of it
    std::vector<std::string> buffers_;
    std::vector<std::uint32_t> asked_; // cells asked for per column in range_
    ReadyRow ready_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ReadAhead> ahead_; // last: its workers stop first
};

// The value of field `column` of a record as the reader gives it; the
// text in buffer when it had to be unescaped or converted.
Value csvCellOf(CsvContent& content, const CsvRecord& record, std::int64_t line, int column,
                std::string& buffer);
// The same for one field of column `column` that holds only its own text.
Value csvFieldValue(CsvContent& content, const CsvField& field, std::int64_t line, int column,
                    std::string& buffer);

} // namespace engine::files
