#pragma once

#include "engine/files/csv/csvbreaks.h"
#include "engine/files/csv/csvdialect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// One field of a CSV record as it stands in the file: [begin, end) is its
// text as written, quotes included.
struct CsvField {
    enum class Kind : std::uint8_t {
        Plain,   // the value is [begin, end)
        Quoted,  // the value is [begin + 1, end - 1): quoted, nothing to undo inside
        Escaped, // the value needs unescaping (doubled or escaped quotes, text after
                 // the closing quote, a quote left open at the end of the file)
    };
    std::size_t begin = 0;
    std::size_t end = 0;
    Kind kind = Kind::Plain;
};

// One record: its fields, where it ends before its line end, where the next
// record starts, and how many line breaks its quoted fields hold.
struct CsvRecord {
    std::vector<CsvField> fields;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    std::int64_t innerBreaks = 0;
};

// Splits CSV text into records: fields separated by one delimiter, records
// by CRLF, LF or a lone CR; a field that starts with the quote runs to the
// closing quote and may hold delimiters, line breaks and escaped quotes.
// Never fails: a quote inside an unquoted field is part of it, text after a
// closing quote belongs to the field, and a quote left open at the end of
// the file ends the field and the record there.
class CsvScanner {
public:
    CsvScanner(std::string_view data, const CsvDialect& dialect);

    std::string_view data() const { return data_; }

    // Parses the record that starts at `at` (which must be before the end).
    void parse(std::size_t at, CsvRecord& record) const;

    // Where the record at record.begin ends before its line end, where the
    // next one starts and how many line breaks its quoted fields hold, as
    // parse() finds them but without splitting the record into fields, with
    // a break finder over the scanner's data; `quoted` tells whether it holds
    // a quote. False where only parse() can tell (a quote with backslash
    // escapes, or one that is not closed).
    bool recordEnd(CsvBreaks& breaks, CsvRecord& record, bool& quoted) const;

    // Splits more fields of a record whose end recordEnd() found, from where
    // record.fields stop (the start of the record when they are empty),
    // until it holds `count` or the record ends; true when it ended. The
    // fields are those parse() gives.
    bool splitFields(CsvRecord& record, std::size_t count) const;

    // The value of a field, in buffer when it had to be unescaped.
    std::string_view value(const CsvField& field, std::string& buffer) const;

    // The length of the empty line at `at` (1 or 2 bytes), or 0 when the
    // line there is not empty.
    std::size_t emptyLineAt(std::size_t at) const
    {
        if (data_[at] == '\n')
            return 1;
        if (data_[at] == '\r')
            return at + 1 < data_.size() && data_[at + 1] == '\n' ? 2 : 1;
        return 0;
    }

private:
    std::size_t unquotedEnd(std::size_t at) const;
    std::size_t quotedEnd(std::size_t at, bool& escaped, std::int64_t& breaks) const;

    std::string_view data_;
    char delimiter_;
    char quote_;
    bool backslash_;
    std::array<bool, 256> stops_{}; // bytes that end an unquoted field
};

} // namespace engine::files
