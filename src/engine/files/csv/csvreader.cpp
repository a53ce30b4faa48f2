#include "engine/files/csv/csvreader.h"

#include "engine/files/csv/csvfieldspan.h"
#include "engine/files/csv/csvshortnumber.h"
#include "engine/files/csv/csvfields.h"
#include "engine/files/csv/csvnumber.h"

#include "engine/error.h"

#include <sys/mman.h>
#include <unistd.h>

namespace engine::files {

Value csvCellOf(CsvContent& content, const CsvRecord& record, std::int64_t line, int column,
                std::string& buffer)
{
    const auto index = static_cast<std::size_t>(column);
    if (index >= record.fields.size())
        return Value{};
    const std::size_t columns = content.fields().size();
    if (index + 1 == columns && record.fields.size() > columns) {
        const CsvField rest{record.fields[index].begin, record.end, CsvField::Kind::Plain};
        return textValue(content.text(rest, line, column, buffer));
    }
    return csvFieldValue(content, record.fields[index], line, column, buffer);
}

Value csvFieldValue(CsvContent& content, const CsvField& field, std::int64_t line, int column,
                    std::string& buffer)
{
    const auto index = static_cast<std::size_t>(column);
    if (field.begin == field.end)
        return Value{}; // an empty field; a quoted one ("") is an empty text
    const std::string_view text = content.text(field, line, column, buffer);
    if (text.empty() && field.kind == CsvField::Kind::Plain)
        return Value{}; // only the blanks after a delimiter
    const CsvDialect& d = content.dialect();
    // One value, returned in place: csvNumber() writes the caller's.
    Value value;
    if (!text.empty() && !content.isCodeColumn(index)
        && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9') || text[0] == d.decimalMark)
        && csvNumber(text, d.decimalMark, d.thousands, value))
        return value;
    value = textValue(text);
    return value;
}

namespace {

constexpr std::size_t releaseStep = 8 << 20;

} // namespace

// Gives back the pages before the current record once a scan is 8 MB past
// the last ones given back. The mapping is read-only and private, so the
// pages read again from the file (or from the zero pages the SIGBUS guard
// put in place of lost ones).
void CsvReader::releaseBehind()
{
    if (record_.begin < released_ + releaseStep)
        return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t to = record_.begin / page * page;
    const char* base = content_->scanner().data().data();
    ::madvise(const_cast<char*>(base) + released_, to - released_, MADV_DONTNEED);
    released_ = to;
}

CsvReader::CsvReader(std::shared_ptr<CsvContent> content)
    : content_(std::move(content)), at_(content_->dataStart()), line_(0),
      nextLine_(content_->dataStartLine()),
      data_(content_->scanner().data()),
      breaks_(data_, content_->dialect().quote),
      quote_(content_->dialect().quote), delimiter_(content_->dialect().delimiter),
      backslash_(content_->dialect().backslashEscape),
      blankRuns_(content_->dialect().blankRuns),
      decimalMark_(content_->dialect().decimalMark),
      buffers_(content_->fields().size())
{
    const CsvDialect& d = content_->dialect();
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        shortNumbers_.push_back(!d.thousands && !d.blankAfterDelimiter && !content_->isCodeColumn(i));
    record_.fields.reserve(content_->fields().size());
}

// Finds where the record at at_ ends, as CsvScanner::lineEnd() does, with
// the break finder: past quoted fields (doubled quotes and line breaks
// inside them), up to the first line end outside quotes. False where only
// parse() can tell (backslash escapes, a quote not closed).
bool CsvReader::findEnd()
{
    const char* d = data_.data();
    const std::size_t n = data_.size();
    std::int64_t breaks = 0;
    std::size_t p = at_;
    quoted_ = false;
    for (;;) {
        p = breaks_.next(p);
        if (p >= n || !quote_ || d[p] != quote_)
            break;
        quoted_ = true;
        if (p > at_ && d[p - 1] != delimiter_) { // a quote inside an unquoted field is text
            ++p;
            continue;
        }
        if (backslash_)
            return false;
        std::size_t close = p + 1;
        for (;;) {
            close = breaks_.next(close);
            if (close >= n)
                return false;
            if (d[close] != quote_) {
                breaks += d[close] == '\n';
                ++close;
            } else if (close + 1 < n && d[close + 1] == quote_) {
                close += 2; // a doubled quote
            } else {
                break;
            }
        }
        p = close + 1; // text after the closing quote, up to a delimiter, is the field's
    }
    record_.end = p;
    if (p < n && d[p] == '\r')
        ++p;
    if (p < n && d[p] == '\n')
        ++p;
    record_.next = p;
    record_.innerBreaks = breaks;
    return true;
}

bool CsvReader::next()
{
    const CsvScanner& scanner = content_->scanner();
    const std::size_t end = content_->dataEnd();
    while (at_ < end) {
        const std::size_t empty = scanner.emptyLineAt(at_);
        if (!empty)
            break;
        at_ += empty;
        ++nextLine_;
    }
    if (at_ >= end) {
        content_->checkComplete();
        return false;
    }
    line_ = nextLine_;
    // Fields are split when a cell is asked for, up to its column (count(*)
    // asks for none).
    record_.begin = at_;
    record_.innerBreaks = 0;
    record_.fields.clear();
    complete_ = !findEnd();
    unquoted_ = !complete_ && !quoted_ && !blankRuns_;
    if (complete_)
        csvSplit(scanner, content_->dialect(), at_, record_);
    content_->checkIntact();
    releaseBehind();
    at_ = record_.next;
    nextLine_ = line_ + 1 + record_.innerBreaks;
    return true;
}

Value CsvReader::cell(int column)
{
    // Split up to the column, and one field past the last column: that of
    // a record with more fields holds the rest. Runs of blanks, one
    // delimiter, are joined over the whole record.
    const auto index = static_cast<std::size_t>(column);
    const std::size_t needed = index + 1 + (index + 1 == buffers_.size());
    // A field of a record without quotes, not split yet: between delimiters.
    if (unquoted_ && record_.fields.size() <= index && needed == index + 1) {
        CsvField field;
        if (!csvUnquotedField(data_, record_.begin, record_.end, delimiter_, index, field.begin, field.end))
            return Value{};
        content_->checkIntact();
        Value value;
        if (shortNumbers_[index] && field.end >= 16
            && csvShortNumber(data_.data() + field.end, field.end - field.begin, decimalMark_, value))
            return value;
        return csvFieldValue(*content_, field, line_, column, buffers_[index]);
    }
    if (!complete_ && record_.fields.size() < needed) {
        if (content_->dialect().blankRuns) {
            csvSplit(content_->scanner(), content_->dialect(), record_.begin, record_);
            complete_ = true;
        } else {
            complete_ = content_->scanner().splitFields(record_, needed);
        }
    }
    content_->checkIntact();
    return csvCellOf(*content_, record_, line_, column, buffers_[column]);
}

} // namespace engine::files
