#include "engine/files/csv/csvscanner.h"

#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::files {

namespace {

// A field or line longer than this is scanned in pieces of it, between
// which an interrupt of the connection is seen.
constexpr std::size_t interruptStride = 16u << 20;

// memchr in pieces of interruptStride.
const char* findByte(const char* from, char byte, std::size_t size)
{
    while (size > interruptStride) {
        if (const void* q = std::memchr(from, byte, interruptStride))
            return static_cast<const char*>(q);
        from += interruptStride;
        size -= interruptStride;
        throwIfInterrupted();
    }
    return static_cast<const char*>(std::memchr(from, byte, size));
}

// From p, the first byte that is `stop`, a line feed or a carriage return,
// found sixteen bytes at a time; where no whole block of sixteen holds one,
// the start of the bytes left over, which the caller reads one by one. An
// interrupt is seen every interruptStride bytes.
inline std::size_t firstBreakOr(char stop, const char* d, std::size_t p, std::size_t n)
{
#if defined(__SSE2__)
    const __m128i stops = _mm_set1_epi8(stop);
    const __m128i feeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    std::size_t checkAt = p + interruptStride;
    for (; p + 16 <= n; p += 16) {
        if (p >= checkAt) {
            throwIfInterrupted();
            checkAt = p + interruptStride;
        }
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(block, stops),
            _mm_or_si128(_mm_cmpeq_epi8(block, feeds), _mm_cmpeq_epi8(block, returns))));
        if (mask)
            return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#else
    (void)stop;
    (void)d;
    (void)n;
#endif
    return p;
}

} // namespace

CsvScanner::CsvScanner(std::string_view data, const CsvDialect& dialect)
    : data_(data), delimiter_(dialect.delimiter), quote_(dialect.quote),
      backslash_(dialect.backslashEscape)
{
    stops_[static_cast<unsigned char>(delimiter_)] = true;
    stops_['\n'] = true;
    stops_['\r'] = true;
}

// Scans the quoted field whose opening quote is at `at`; returns the
// position after its closing quote, or the end of the data when it has none.
std::size_t CsvScanner::quotedEnd(std::size_t at, bool& escaped, std::int64_t& breaks) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = at + 1;
    for (;;) {
        const char* q = p < n ? findByte(d + p, quote_, n - p) : nullptr;
        if (backslash_) {
            const char* end = q ? q : d + n;
            const char* slash = findByte(d + p, '\\', static_cast<std::size_t>(end - (d + p)));
            if (slash) {
                breaks += std::count(d + p, slash, '\n');
                escaped = true;
                p = static_cast<std::size_t>(slash - d) + 2;
                if (p >= n)
                    return n;
                continue;
            }
        }
        if (!q) {
            breaks += std::count(d + p, d + n, '\n');
            escaped = true;
            return n;
        }
        const auto close = static_cast<std::size_t>(q - d);
        breaks += std::count(d + p, d + close, '\n');
        p = close + 1;
        if (p < n && d[p] == quote_) {
            escaped = true;
            ++p;
            continue;
        }
        return p;
    }
}

// The end of the unquoted field at `at`: the first delimiter or line break,
// sixteen bytes at a time, then byte by byte at the end.
inline std::size_t CsvScanner::unquotedEnd(std::size_t at) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = firstBreakOr(delimiter_, d, at, n);
    while (p < n && !stops_[static_cast<unsigned char>(d[p])])
        ++p;
    return p;
}

// Past quoted fields (doubled quotes and line breaks inside them), up to the
// first line end outside quotes.
bool CsvScanner::recordEnd(CsvBreaks& breaks, CsvRecord& record, bool& quoted) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    const std::size_t at = record.begin;
    std::int64_t inner = 0;
    std::size_t p = at;
    quoted = false;
    for (;;) {
        p = breaks.next(p);
        if (p >= n || !quote_ || d[p] != quote_)
            break;
        quoted = true;
        if (p > at && d[p - 1] != delimiter_) { // a quote inside an unquoted field is text
            ++p;
            continue;
        }
        if (backslash_)
            return false;
        std::size_t close = p + 1;
        for (;;) {
            close = breaks.next(close);
            if (close >= n)
                return false;
            if (d[close] != quote_) {
                inner += d[close] == '\n';
                ++close;
            } else if (close + 1 < n && d[close + 1] == quote_) {
                close += 2; // a doubled quote
            } else {
                break;
            }
        }
        p = close + 1; // text after the closing quote, up to a delimiter, is the field's
    }
    record.end = p;
    if (p < n && d[p] == '\r')
        ++p;
    if (p < n && d[p] == '\n')
        ++p;
    record.next = p;
    record.innerBreaks = inner;
    return true;
}

void CsvScanner::parse(std::size_t at, CsvRecord& record) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    record.fields.clear();
    record.begin = at;
    record.innerBreaks = 0;
    std::size_t p = at;
    for (;;) {
        const std::size_t begin = p;
        CsvField::Kind kind = CsvField::Kind::Plain;
        if (quote_ && p < n && d[p] == quote_) {
            bool escaped = false;
            p = quotedEnd(p, escaped, record.innerBreaks);
            if (p < n && !stops_[static_cast<unsigned char>(d[p])]) {
                escaped = true; // text after the closing quote
                p = unquotedEnd(p);
            }
            kind = escaped ? CsvField::Kind::Escaped : CsvField::Kind::Quoted;
        } else {
            p = unquotedEnd(p);
        }
        record.fields.push_back({begin, p, kind});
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
        return;
    }
}

bool CsvScanner::splitFields(CsvRecord& record, std::size_t count) const
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::size_t p = record.fields.empty() ? record.begin : record.fields.back().end + 1;
    std::int64_t breaks = 0; // counted by lineEnd() already
    while (record.fields.size() < count) {
        const std::size_t begin = p;
        CsvField::Kind kind = CsvField::Kind::Plain;
        if (quote_ && p < n && d[p] == quote_) {
            bool escaped = false;
            p = quotedEnd(p, escaped, breaks);
            if (p < n && !stops_[static_cast<unsigned char>(d[p])]) {
                escaped = true;
                p = unquotedEnd(p);
            }
            kind = escaped ? CsvField::Kind::Escaped : CsvField::Kind::Quoted;
        } else {
            p = unquotedEnd(p);
        }
        record.fields.push_back({begin, p, kind});
        if (p >= n || d[p] != delimiter_)
            return true;
        ++p;
    }
    return false;
}

std::string_view CsvScanner::value(const CsvField& field, std::string& buffer) const
{
    const char* d = data_.data();
    switch (field.kind) {
    case CsvField::Kind::Plain:
        return {d + field.begin, field.end - field.begin};
    case CsvField::Kind::Quoted:
        return {d + field.begin + 1, field.end - field.begin - 2};
    case CsvField::Kind::Escaped:
        break;
    }
    buffer.clear();
    std::size_t i = field.begin + 1;
    const std::size_t end = field.end;
    while (i < end) {
        const char c = d[i];
        if (backslash_ && c == '\\' && i + 1 < end) {
            buffer += d[i + 1];
            i += 2;
        } else if (c == quote_ && i + 1 < end && d[i + 1] == quote_) {
            buffer += c;
            i += 2;
        } else if (c == quote_) {
            buffer.append(d + i + 1, end - i - 1); // text after the closing quote
            break;
        } else {
            buffer += c;
            ++i;
        }
    }
    return buffer;
}

} // namespace engine::files
