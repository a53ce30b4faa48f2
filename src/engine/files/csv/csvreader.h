#pragma once

#include "engine/files/csv/csvcontent.h"
#include "engine/files/tablefile.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::files {

// Reads the data records of one version of a CSV file; a record id is the
// byte offset where the record starts.
class CsvReader : public RecordReader {
public:
    explicit CsvReader(std::shared_ptr<CsvContent> content);

    bool next() override;
    std::int64_t recordId() const override { return static_cast<std::int64_t>(record_.begin); }
    Value cell(int column) override;

private:
    [[noreturn]] void fail(const std::string& message) const;

    std::shared_ptr<CsvContent> content_;
    std::size_t at_;
    std::int64_t line_;     // of the current record
    std::int64_t nextLine_; // of the record at at_
    CsvRecord record_;
    std::vector<std::string> buffers_;
};

// The message for a record that the scanner could not split.
std::string csvRecordFailure(CsvContent& content, CsvStatus status, std::int64_t line);

} // namespace engine::files
