#pragma once

#include "engine/files/csv/csvdialect.h"
#include "engine/files/csv/csvscanner.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// What a field of the sample holds, as the reader would read it.
enum class CsvKind { Empty, Integer, Real, Text };

// The records the sniffer looks at, and their fields' values and kinds in
// the dialect decided so far.
class CsvSample {
public:
    CsvSample(const CsvScanner& scanner, const CsvDialect& dialect, std::vector<CsvRecord> records)
        : scanner_(scanner), dialect_(dialect), records_(std::move(records))
    {
    }

    const CsvDialect& dialect() const { return dialect_; }
    const std::vector<CsvRecord>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }

    // The value of field i of record r ("" past its last field).
    std::string_view value(std::size_t r, std::size_t i, std::string& buffer) const;
    // Its kind, with a number in v.
    CsvKind kind(std::size_t r, std::size_t i, Value& v) const;

private:
    const CsvScanner& scanner_;
    const CsvDialect& dialect_;
    std::vector<CsvRecord> records_;
};

// The records that start at `from` or after in the scanner's data, up to
// `most`; when the data is a cut sample of the file, a record that reaches
// its end may be cut short and is left out.
std::vector<CsvRecord> csvRecordsOf(const CsvScanner& scanner, const CsvDialect& dialect,
                                    std::size_t from, std::size_t most, bool cut);

} // namespace engine::files
