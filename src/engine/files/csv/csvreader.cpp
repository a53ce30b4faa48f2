#include "engine/files/csv/csvreader.h"

#include "engine/error.h"

namespace engine::files {

std::string csvRecordFailure(CsvContent& content, CsvStatus status, std::int64_t line)
{
    const std::string where = content.cannotRead() + "line " + std::to_string(line);
    if (status == CsvStatus::UnclosedQuote)
        return where + " has a quoted field that is not closed before the end of the file";
    return where + " has text after the closing quote of a field";
}

CsvReader::CsvReader(std::shared_ptr<CsvContent> content)
    : content_(std::move(content)), at_(content_->dataStart()), line_(0),
      nextLine_(content_->dataStartLine()),
      buffers_(content_->fields().size())
{
    record_.fields.reserve(content_->fields().size());
}

void CsvReader::fail(const std::string& message) const
{
    content_->checkComplete(); // a record cut short by another program says so
    throw Error(message);
}

bool CsvReader::next()
{
    const CsvScanner& scanner = content_->scanner();
    const std::size_t size = scanner.data().size();
    while (at_ < size) {
        const std::size_t empty = scanner.emptyLineAt(at_);
        if (!empty)
            break;
        at_ += empty;
        ++nextLine_;
    }
    if (at_ >= size) {
        content_->checkComplete();
        return false;
    }
    line_ = nextLine_;
    const CsvStatus status = scanner.parse(at_, record_);
    content_->checkIntact();
    if (status != CsvStatus::Ok)
        fail(csvRecordFailure(*content_, status, line_));
    const std::size_t expected = content_->fields().size();
    if (record_.fields.size() != expected)
        fail(content_->cannotRead() + "line " + std::to_string(line_) + " has "
             + std::to_string(record_.fields.size()) + " field"
             + (record_.fields.size() == 1 ? "" : "s") + ", the header has "
             + std::to_string(expected));
    at_ = record_.next;
    nextLine_ = line_ + 1 + record_.innerBreaks;
    return true;
}

Value CsvReader::cell(int column)
{
    content_->checkIntact();
    return textValue(content_->text(record_.fields[column], line_, column, buffers_[column]));
}

} // namespace engine::files
