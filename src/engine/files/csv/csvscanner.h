#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::files {

// One field of a CSV record as it stands in the file: [begin, end) is its
// text, inside the quotes for a quoted field (where a quote is doubled).
struct CsvField {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool quoted = false;
    bool doubledQuotes = false;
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

enum class CsvStatus { Ok, UnclosedQuote, TextAfterQuote };

// Splits CSV text into records: fields separated by one delimiter, records
// by CRLF, LF or a lone CR; a field that starts with a quote runs to the
// closing quote and may hold delimiters, line breaks and doubled quotes.
class CsvScanner {
public:
    CsvScanner(std::string_view data, char delimiter);

    std::string_view data() const { return data_; }

    // Parses the record that starts at `at` (which must be before the end).
    CsvStatus parse(std::size_t at, CsvRecord& record) const;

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
    std::size_t quotedField(std::size_t at, CsvField& field, std::int64_t& breaks,
                            CsvStatus& status) const;

    std::string_view data_;
    char delimiter_;
    std::array<bool, 256> stops_{}; // bytes that end an unquoted field
};

} // namespace engine::files
