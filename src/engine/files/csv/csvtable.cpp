#include "engine/files/csv/csvtable.h"

#include "engine/files/csv/csvcontent.h"
#include "engine/files/csv/csvreader.h"
#include "engine/filedescriptor.h"
#include "engine/files/valuetext.h"

#include "engine/error.h"

#include <algorithm>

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

} // namespace

CsvTable::CsvTable(std::filesystem::path path, char delimiter, FileOptions options)
    : path_(std::move(path)), delimiter_(delimiter), options_(std::move(options))
{
}

CsvTable::~CsvTable() = default;

CsvContent& CsvTable::content()
{
    if (!content_)
        content_ = std::make_shared<CsvContent>(
            path_, delimiter_, options_.codePage.empty() ? "CP1251" : options_.codePage);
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

// The field's text in the file's encoding, unquoted.
std::string CsvTable::fieldText(const CellValue& value, int column)
{
    CsvContent& c = content();
    const std::string& name = c.fields()[column].name;
    std::string utf8;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        utf8 = textOfInteger(*i);
    else if (const auto* r = std::get_if<double>(&value))
        utf8 = textOfReal(*r);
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

std::string CsvTable::encode(const Record& values)
{
    CsvContent& c = content();
    if (values.size() != c.fields().size())
        throw Error(c.cannotWrite() + "a record needs " + std::to_string(c.fields().size())
                    + " values, not " + std::to_string(values.size()));
    const char specials[] = {delimiter_, '"', '\r', '\n', '\0'};
    std::string record;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string text = fieldText(values[i], static_cast<int>(i));
        if (i > 0)
            record += delimiter_;
        const bool quote = text.find_first_of(specials, 0, 4) != std::string::npos
            || (values.size() == 1 && text.empty());
        if (!quote) {
            record += text;
            continue;
        }
        record += '"';
        for (char ch : text) {
            record += ch;
            if (ch == '"')
                record += '"';
        }
        record += '"';
    }
    return record;
}

void CsvTable::write(const Changes& changes, std::vector<posix::FileWriter>& targets)
{
    CsvContent& c = content();
    const std::string_view data = c.scanner().data();
    std::vector<std::int64_t> ids(changes.deleted.begin(), changes.deleted.end());
    for (const auto& entry : changes.replaced)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());

    const FileDescriptor source = openVersion(c);
    posix::FileWriter& out = targets.at(0);
    std::size_t copied = 0;
    CsvRecord record;
    for (const std::int64_t id : ids) {
        const auto at = static_cast<std::size_t>(id);
        if (id < 0 || at < c.dataStart() || at >= data.size() || at < copied
            || c.scanner().parse(at, record) != CsvStatus::Ok)
            throw Error(c.cannotWrite() + "record " + std::to_string(id)
                        + " is not a record of the file as it was read");
        out.copy(source.get(), copied, data.substr(copied, at - copied));
        if (changes.deleted.count(id)) {
            copied = record.next;
        } else {
            out.append(changes.replaced.at(id));
            copied = record.end;
        }
    }
    out.copy(source.get(), copied, data.substr(copied));
    for (const std::string& appended : changes.appended) {
        if (out.lastByte() != '\n' && out.lastByte() != '\r')
            out.append(c.lineEnd());
        out.append(appended);
        out.append(c.lineEnd());
    }
    // Zeros in place of lost pages must not become the table's new version.
    if (c.damaged())
        throw Error(c.cannotWrite() + "the file was changed by another program while being "
                                      "read; nothing was written");
}

} // namespace engine::files
