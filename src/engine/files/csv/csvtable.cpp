#include "engine/files/csv/csvtable.h"

#include "engine/files/commit/commithook.h"
#include "engine/files/csv/csvcontent.h"
#include "engine/files/csv/csvcount.h"
#include "engine/files/csv/csvfields.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvoverride.h"
#include "engine/files/csv/csvreader.h"
#include "engine/files/text/valuetext.h"
#include "engine/posix/filedescriptor.h"
#include "engine/results/quotedfield.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

// The file opened again for copying its unchanged ranges in the kernel,
// when it still is the version read; else none, and they are written from memory.
FileDescriptor openVersion(const CsvContent& content)
{
    FileDescriptor fd(::open(content.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || st.st_ino != content.stamp().inode
                       || st.st_size != content.stamp().size))
        fd.reset();
    return fd;
}

// What a new field is written after: the delimiter, and the blank of a file
// of `a, b, c`.
std::string separator(const CsvDialect& d)
{
    std::string s(1, d.delimiter);
    if (d.blankAfterDelimiter)
        s += ' ';
    return s;
}

// Whether a value a statement gives is the value the reader gave.
bool sameValue(const CellValue& given, const Value& read)
{
    switch (read.type) {
    case ValueType::Null:
        return std::holds_alternative<std::monostate>(given);
    case ValueType::Integer:
        return std::holds_alternative<std::int64_t>(given) && std::get<std::int64_t>(given) == read.integer;
    case ValueType::Real:
        return std::holds_alternative<double>(given) && std::get<double>(given) == read.real;
    case ValueType::Text:
        return std::holds_alternative<std::string>(given) && std::get<std::string>(given) == read.bytes;
    default:
        return false;
    }
}

} // namespace

CsvTable::CsvTable(std::filesystem::path path, char fallbackDelimiter, FileOptions options)
    : path_(std::move(path)), fallbackDelimiter_(fallbackDelimiter), options_(std::move(options))
{
}

CsvTable::~CsvTable() = default;

CsvContent& CsvTable::content()
{
    if (!content_)
        content_ = std::make_shared<CsvContent>(
            path_, readCsvOverride(path_), fallbackDelimiter_,
            options_.codePage.empty() ? "CP1251" : options_.codePage);
    return *content_;
}

const std::vector<Field>& CsvTable::fields()
{
    return content().fields();
}

std::unique_ptr<RecordReader> CsvTable::read()
{
    content();
    return std::make_unique<CsvReader>(content_);
}

std::optional<std::int64_t> CsvTable::countRecords()
{
    content();
    return csvCountRecords(content_);
}

LayoutGuess CsvTable::guess()
{
    const CsvContent& c = content();
    const CsvDialect& d = c.dialect();
    LayoutGuess g;
    g.noHeader = !d.header;
    g.headerLines = static_cast<int>(c.headerLines());
    const char plain = fallbackDelimiter_ == '\t' ? '\t' : ',';
    if (d.delimiter != plain && c.fields().size() > 1)
        g.delimiter = d.delimiter;
    g.blankAfterDelimiter = d.blankAfterDelimiter;
    g.descriptionSkipped = c.descriptionSkipped();
    g.totalsSkipped = c.totalsSkipped();
    g.overrideFile = csvOverridePath(path_).filename().string();
    return g;
}

// The field's text in the file's encoding, unquoted.
std::string CsvTable::fieldText(const CellValue& value, int column)
{
    CsvContent& c = content();
    const std::string& name = c.fields()[column].name;
    std::string utf8;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        utf8 = csvNumberText(*i, c.numberStyle(static_cast<std::size_t>(column)));
    else if (const auto* r = std::get_if<double>(&value))
        utf8 = csvNumberText(*r, c.numberStyle(static_cast<std::size_t>(column)));
    else if (const auto* t = std::get_if<std::string>(&value))
        utf8 = *t;
    else if (std::holds_alternative<Blob>(value))
        throw Error(c.cannotWrite() + "column '" + name
                    + "' is given a BLOB; a CSV file holds only text");
    if (!hasHighByte(utf8))
        return utf8;
    if (!CodePage::isUtf8(utf8))
        throw Error(c.cannotWrite() + "column '" + name + "' is given text that is not valid UTF-8");
    if (c.isUtf8())
        return utf8;
    std::string encoded;
    if (!c.codePage().fromUtf8(utf8, encoded))
        throw Error(c.cannotWrite() + "column '" + name + "': code page " + c.codePage().name()
                    + " of the file cannot hold the character '"
                    + c.codePage().firstRefused(utf8) + "'");
    return encoded;
}

bool CsvTable::damaged() const
{
    return content_ && content_->damaged();
}

// Appends one field holding value to record, quoted where it must be.
void CsvTable::appendField(std::string& record, const CellValue& value, int column, bool alone)
{
    CsvContent& c = content();
    const CsvDialect& d = c.dialect();
    const std::string text = fieldText(value, column);
    const char specials[] = {d.delimiter, '\r', '\n', d.quote};
    // An empty text is quoted: an empty field without quotes reads as NULL.
    const bool emptyText = text.empty() && std::holds_alternative<std::string>(value);
    const bool needsQuote = text.find_first_of(specials, 0, d.quote ? 4 : 3) != std::string::npos
        || (alone && text.empty()) || emptyText;
    if (!needsQuote) {
        record += text;
        return;
    }
    if (!d.quote && emptyText)
        throw Error(c.cannotWrite() + "column " + quotedValue(c.fields()[column].name)
                    + " is given an empty text, which the file, quoting no field, cannot tell "
                      "from NULL");
    if (!d.quote)
        throw Error(c.cannotWrite() + "column " + quotedValue(c.fields()[column].name)
                    + " is given a value with the delimiter or a line break, and the file "
                      "quotes no field");
    appendQuotedField(record, text, d.quote, d.backslashEscape);
}

std::string CsvTable::encode(const Record& values)
{
    CsvContent& c = content();
    if (values.size() != c.fields().size())
        throw Error(c.cannotWrite() + "a record needs " + std::to_string(c.fields().size())
                    + " values, not " + std::to_string(values.size()));
    std::string record;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            record += separator(c.dialect());
        appendField(record, values[i], static_cast<int>(i), values.size() == 1);
    }
    return record;
}

std::string CsvTable::encodeReplacing(std::int64_t id, const Record& values)
{
    CsvContent& c = content();
    const auto at = static_cast<std::size_t>(id);
    if (id < 0 || at < c.dataStart() || at >= c.dataEnd() || values.size() != c.fields().size())
        return encode(values);
    CsvRecord original;
    csvSplit(c.scanner(), c.dialect(), at, original);
    const std::size_t columns = c.fields().size();
    const bool extended = original.fields.size() > columns;
    const std::string_view data = c.scanner().data();
    std::string record;
    std::string buffer;
    for (std::size_t i = 0; i < columns; ++i) {
        const auto column = static_cast<int>(i);
        const bool kept = i < original.fields.size() && !(extended && i + 1 == columns)
            && sameValue(values[i], csvCellOf(c, original, 0, column, buffer));
        if (kept) {
            // The field keeps its text and what separates it from the one before.
            const CsvField& f = original.fields[i];
            const std::size_t from = i == 0 ? f.begin : original.fields[i - 1].end;
            record.append(data.substr(from, f.end - from));
        } else {
            if (i > 0)
                record += separator(c.dialect());
            appendField(record, values[i], column, columns == 1);
        }
    }
    return record;
}

void CsvTable::write(const ChangeSource& changes, std::vector<posix::FileWriter>& targets)
{
    CsvContent& c = content();
    const std::string_view data = c.scanner().data();
    const FileDescriptor source = openVersion(c);
    posix::FileWriter& out = targets.at(0);
    std::size_t copied = 0;
    bool first = true;
    CsvRecord record;
    changes.eachChanged([&](std::int64_t id, const std::string* replacement) {
        const auto at = static_cast<std::size_t>(id);
        if (id < 0 || at < c.dataStart() || at >= c.dataEnd() || at < copied)
            throw Error(c.cannotWrite() + "record " + std::to_string(id)
                        + " is not a record of the file as it was read");
        c.scanner().parse(at, record);
        out.copy(source.get(), copied, data.substr(copied, at - copied));
        if (std::exchange(first, false))
            commitPoint("copied"); // what comes before the first change
        if (!replacement) {
            copied = record.next;
        } else {
            out.append(*replacement);
            copied = record.end;
        }
    });
    // New records go at the end of the table, above the lines below it.
    const std::size_t end = std::max(copied, c.dataEnd());
    out.copy(source.get(), copied, data.substr(copied, end - copied));
    changes.eachAppended([&](const std::string& appended) {
        if (out.lastByte() != '\n' && out.lastByte() != '\r')
            out.append(c.lineEnd());
        out.append(appended);
        out.append(c.lineEnd());
    });
    out.copy(source.get(), end, data.substr(end));
    // Zeros in place of lost pages must not become the table's new version.
    if (c.damaged())
        throw Error(c.cannotWrite() + "the file was changed by another program while being "
                                      "read; nothing was written");
}

} // namespace engine::files
