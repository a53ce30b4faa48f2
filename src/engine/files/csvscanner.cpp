#include "csvscanner.h"

#include <algorithm>
#include <cstring>

namespace engine::files {

CsvScanner::CsvScanner(std::string_view data, char delimiter)
    : data_(data), delimiter_(delimiter)
{
    stops_[static_cast<unsigned char>(delimiter)] = true;
    stops_['\n'] = true;
    stops_['\r'] = true;
}

// Scans the quoted field whose opening quote is at `at`; returns the
// position after its closing quote.
std::size_t CsvScanner::quotedField(std::size_t at, CsvField& field, std::int64_t& breaks,
                                    CsvStatus& status) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = at + 1;
    field.quoted = true;
    field.begin = p;
    for (;;) {
        const void* q = p < n ? std::memchr(d + p, '"', n - p) : nullptr;
        if (!q) {
            status = CsvStatus::UnclosedQuote;
            return n;
        }
        const auto close = static_cast<std::size_t>(static_cast<const char*>(q) - d);
        breaks += std::count(d + p, d + close, '\n');
        p = close + 1;
        if (p < n && d[p] == '"') {
            field.doubledQuotes = true;
            ++p;
            continue;
        }
        field.end = close;
        return p;
    }
}

CsvStatus CsvScanner::parse(std::size_t at, CsvRecord& record) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    record.fields.clear();
    record.begin = at;
    record.innerBreaks = 0;
    std::size_t p = at;
    for (;;) {
        CsvField field;
        if (p < n && d[p] == '"') {
            CsvStatus status = CsvStatus::Ok;
            p = quotedField(p, field, record.innerBreaks, status);
            if (status != CsvStatus::Ok)
                return status;
            if (p < n && !stops_[static_cast<unsigned char>(d[p])])
                return CsvStatus::TextAfterQuote;
        } else {
            field.begin = p;
            while (p < n && !stops_[static_cast<unsigned char>(d[p])])
                ++p;
            field.end = p;
        }
        record.fields.push_back(field);
        if (p < n && d[p] == delimiter_) {
            ++p;
            continue;
        }
        record.end = p;
        if (p < n && d[p] == '\r')
            ++p;
        if (p < n && d[p] == '\n')
            ++p;
        record.next = p;
        return CsvStatus::Ok;
    }
}

} // namespace engine::files
