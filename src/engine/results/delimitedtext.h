#pragma once

#include "engine/cursor.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// Rows of a result as delimited text, UTF-8, each line ending in CR LF:
// comma-separated as RFC 4180 has it, or the same with tabs. A field is
// quoted, its quotes doubled, when it holds the delimiter, a quote or a
// line break; NULL is an empty field and an empty text a quoted one (""),
// so the two stay apart. Values are written as the engine gave them:
// integers and texts as they are, reals in the shortest form that reads
// back as the same number (with ".0" when it is whole, so it stays a real),
// numerics as the server wrote them, BLOBs in hex.
class DelimitedText {
public:
    explicit DelimitedText(char delimiter);

    void appendTitles(const std::vector<Column>& columns, std::string& out) const;
    // Row row of batch, as one line.
    void appendRow(const RowBatch& batch, std::size_t row, std::string& out);
    void appendValue(const Value& value, std::string& out) const;

private:
    void appendText(std::string_view text, std::string& out) const;
    bool needsQuotes(std::string_view text) const;

    char delimiter_;
    std::vector<Value> row_; // the values of the row being written
};

} // namespace engine
