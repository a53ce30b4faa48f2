#pragma once

#include "engine/files/csv/csvbreaks.h"
#include "engine/files/csv/csvcontent.h"
#include "engine/files/vtab/tablefile.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::files {

// Reads the data records of one version of a CSV file; a record id is the
// byte offset where the record starts. A field that is a number in the
// file's notation reads as INTEGER or REAL, any other as TEXT; an empty
// field reads as NULL, a quoted empty one ("") as an empty text. A record
// with fewer fields than the table has columns reads NULL in the others;
// in one with more, the last column holds the rest of the record as it
// stands in the file. The mapped pages a scan has passed are given back
// as it goes, so a scan's resident memory stays bounded; a later read of
// them (another reader, a write) maps them again from the file.
class CsvReader : public RecordReader {
public:
    explicit CsvReader(std::shared_ptr<CsvContent> content);

    bool next() override;
    std::int64_t recordId() const override { return static_cast<std::int64_t>(record_.begin); }
    Value cell(int column) override;

private:
    void releaseBehind();
    bool findEnd();

    std::shared_ptr<CsvContent> content_;
    std::size_t at_;
    std::size_t released_ = 0; // the pages before it were given back
    std::int64_t line_;     // of the current record
    std::int64_t nextLine_; // of the record at at_
    CsvRecord record_;
    bool complete_ = false; // whether record_.fields are all of the current record's
    bool quoted_ = false;   // whether the current record holds a quote
    bool unquoted_ = false; // whether its fields are just what delimiters separate
    std::string_view data_; // the scanner's
    CsvBreaks breaks_;
    char quote_; // 0: none
    char delimiter_;
    bool backslash_;
    bool blankRuns_;
    char decimalMark_;
    std::vector<std::string> buffers_;
    std::vector<char> shortNumbers_; // by column: whether csvShortNumber() reads its numbers
};

// The value of field `column` of a record as the reader gives it; the
// text in buffer when it had to be unescaped or converted.
Value csvCellOf(CsvContent& content, const CsvRecord& record, std::int64_t line, int column,
                std::string& buffer);
// The same for one field of column `column` that holds only its own text.
Value csvFieldValue(CsvContent& content, const CsvField& field, std::int64_t line, int column,
                    std::string& buffer);

} // namespace engine::files
