#include "engine/files/csv/csvscanner.h"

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

// The end of the unquoted field at `at`, eight bytes at a time: the lowest
// byte that the test marks in a word is exactly the first delimiter or line
// break in it (marks above it may be false), then byte by byte at the end.
inline std::size_t CsvScanner::unquotedEnd(std::size_t at) const
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto holds = [](std::uint64_t word, std::uint64_t pattern) {
        const std::uint64_t v = word ^ pattern;
        return (v - ones) & ~v & highs;
    };
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::uint64_t delimiters = ones * static_cast<unsigned char>(delimiter_);
    std::size_t p = at;
    for (; p + 8 <= n; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, d + p, 8);
        const std::uint64_t marks =
            holds(word, delimiters) | holds(word, ones * '\n') | holds(word, ones * '\r');
        if (marks)
            return p + static_cast<std::size_t>(__builtin_ctzll(marks) >> 3);
    }
    while (p < n && !stops_[static_cast<unsigned char>(d[p])])
        ++p;
    return p;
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
        if (p < n && d[p] == '"') {
            CsvField field;
            CsvStatus status = CsvStatus::Ok;
            p = quotedField(p, field, record.innerBreaks, status);
            if (status != CsvStatus::Ok)
                return status;
            if (p < n && !stops_[static_cast<unsigned char>(d[p])])
                return CsvStatus::TextAfterQuote;
            record.fields.push_back(field);
        } else {
            const std::size_t begin = p;
            p = unquotedEnd(p);
            record.fields.push_back({begin, p, false, false});
        }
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
