#include "engine/files/csv/csvcontent.h"

#include "engine/files/csv/csvfields.h"
#include "engine/files/csv/csvsniffer.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <sys/stat.h>

namespace engine::files {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Whether text is UTF-8, apart from a sequence cut off at its end when
// the text was cut from a longer one.
bool isUtf8Prefix(std::string_view text, bool cut)
{
    if (CodePage::isUtf8(text))
        return true;
    for (std::size_t n = 1; cut && n <= 3 && n <= text.size(); ++n)
        if (static_cast<unsigned char>(text[text.size() - n]) >= 0xC0)
            return CodePage::isUtf8(text.substr(0, text.size() - n));
    return false;
}

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Blank and repeated names become "column<N>" (N counted from 1), made
// unique against every other name.
void nameColumns(std::vector<Field>& fields)
{
    std::set<std::string> taken;
    std::vector<bool> needsName(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string key = lowerAscii(fields[i].name);
        needsName[i] = fields[i].name.find_first_not_of(" \t") == std::string::npos
            || !taken.insert(key).second;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!needsName[i])
            continue;
        std::string name = "column" + std::to_string(i + 1);
        for (int k = 2; taken.count(lowerAscii(name)); ++k)
            name = "column" + std::to_string(i + 1) + "_" + std::to_string(k);
        taken.insert(lowerAscii(name));
        fields[i].name = name;
    }
}

} // namespace

bool isUtf8Name(const std::string& codePage)
{
    const std::string lower = lowerAscii(codePage);
    return lower == "utf-8" || lower == "utf8";
}

bool hasHighByte(std::string_view text)
{
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) & 0x80)
            return true;
    return false;
}

CsvContent::CsvContent(const std::filesystem::path& path, const CsvOverride& fixed,
                       char fallbackDelimiter, const std::string& codePage)
    : path_(path), fileName_(path.filename().string()), map_(path),
      scanner_(map_.bytes(), dialect_),
      codePage_(fixed.codePage.empty() || isUtf8Name(fixed.codePage) ? codePage : fixed.codePage)
{
    try {
        readHeader(fixed, fallbackDelimiter);
    } catch (const Error&) {
        checkComplete(); // a header cut short says so
        throw;
    }
    checkIntact();
}

void CsvContent::failChanged() const
{
    throw Error(cannotRead() + "the file was changed by another program while being read; "
                               "run the statement again to read it as it is now");
}

void CsvContent::checkComplete() const
{
    checkIntact();
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == stamp().inode && st.st_size < stamp().size)
        failChanged();
}

void CsvContent::readHeader(const CsvOverride& fixed, char fallbackDelimiter)
{
    const std::string_view data = map_.bytes();
    std::size_t at = 0;
    if (data.substr(0, byteOrderMark.size()) == byteOrderMark) {
        at = byteOrderMark.size();
        encoding_ = Encoding::Utf8;
    }
    if (!fixed.codePage.empty())
        encoding_ = isUtf8Name(fixed.codePage) ? Encoding::Utf8 : Encoding::CodePage;
    undecidedFrom_ = at;
    const CsvLayout layout = sniffCsv(data, at, fixed, fallbackDelimiter, cannotRead());
    dialect_ = layout.dialect;
    scanner_ = CsvScanner(data, dialect_);
    dataEnd_ = layout.dataEnd;
    CsvRecord first;
    csvSplit(scanner_, dialect_, layout.tableBegin, first);
    if (first.end < first.next && data[first.end] == '\r' && first.next - first.end == 2)
        lineEnd_ = "\r\n";
    else if (first.end < first.next && data[first.end] == '\r')
        lineEnd_ = "\r";
    const std::size_t columns = std::max(layout.columns, first.fields.size());
    fields_.assign(columns, Field{"", SqlType::Numeric});
    codeColumns_.assign(columns, false);
    styles_ = layout.styles;
    styles_.resize(columns, CsvNumberStyle{dialect_.decimalMark, dialect_.thousands, -1});
    // A column of texts reads as TEXT; one of numbers reads each value as
    // what it is and names the type the sample shows.
    for (std::size_t i = 0; i < columns && i < layout.types.size(); ++i) {
        if (layout.types[i] == SqlType::Text) {
            codeColumns_[i] = true;
            fields_[i].type = SqlType::Text;
        } else if (layout.types[i] != SqlType::Numeric) {
            fields_[i].declared = layout.types[i];
        }
    }
    descriptionSkipped_ = layout.descriptionSkipped;
    totalsSkipped_ = layout.totalsSkipped;
    headerLines_ = layout.headerLines;
    dataStart_ = layout.tableBegin;
    dataStartLine_ = layout.tableLine;
    for (std::size_t line = 0; line < layout.headerLines && dataStart_ < dataEnd_; ++line) {
        for (std::size_t n; dataStart_ < dataEnd_ && (n = scanner_.emptyLineAt(dataStart_));
             ++dataStartLine_)
            dataStart_ += n;
        CsvRecord names;
        csvSplit(scanner_, dialect_, dataStart_, names);
        nameFrom(names, dataStartLine_, line + 1 == layout.headerLines);
        dataStart_ = names.next;
        dataStartLine_ += 1 + names.innerBreaks;
    }
    nameColumns(fields_);
}

// Adds the fields of one header line to the columns' names; a line above
// the last holds group titles, each over the columns up to the next one.
void CsvContent::nameFrom(const CsvRecord& names, std::int64_t line, bool last)
{
    std::string title;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string buffer;
        const std::string part = i < names.fields.size()
            ? std::string(text(names.fields[i], line, static_cast<int>(i), buffer))
            : std::string();
        if (!last && !part.empty())
            title = part;
        const std::string& add = last ? part : title;
        std::string& name = fields_[i].name;
        if (!add.empty())
            name += (name.empty() ? "" : " ") + add;
    }
}

void CsvContent::decideBefore(std::size_t end)
{
    const std::string_view data = map_.bytes();
    const std::size_t from = undecidedFrom_;
    if (end <= from)
        return;
    const std::string_view span = data.substr(from, end - from);
    const auto high = std::find_if(span.begin(), span.end(), [](char c) {
        return static_cast<unsigned char>(c) & 0x80;
    });
    if (high == span.end()) {
        undecidedFrom_ = end;
        if (end >= data.size())
            encoding_ = Encoding::Utf8;
        return;
    }
    const std::size_t first = from + static_cast<std::size_t>(high - span.begin());
    constexpr std::size_t window = 4096;
    encoding_ = isUtf8Prefix(data.substr(first, window), data.size() - first > window)
        ? Encoding::Utf8
        : Encoding::CodePage;
}

bool CsvContent::isUtf8()
{
    if (encoding_ == Encoding::Undecided)
        decideBefore(map_.bytes().size());
    return encoding_ == Encoding::Utf8;
}

std::string_view CsvContent::text(const CsvField& field, std::int64_t line, int column,
                                  std::string& buffer)
{
    const std::string_view raw = csvValue(scanner_, dialect_, field, buffer);
    if (!hasHighByte(raw))
        return raw;
    if (encoding_.load(std::memory_order_relaxed) == Encoding::Undecided)
        decideBefore(field.end);
    const auto where = [&] {
        const std::string name =
            column < static_cast<int>(fields_.size()) && !fields_[column].name.empty()
            ? fields_[column].name
            : std::to_string(column + 1);
        return "line " + std::to_string(line) + ", column " + quotedValue(name);
    };
    if (encoding_.load(std::memory_order_relaxed) == Encoding::Utf8) {
        if (!CodePage::isUtf8(raw))
            throw Error(cannotRead() + where()
                        + " is not valid UTF-8, although the file's text before it is");
        return raw;
    }
    std::string converted;
    if (!codePage_.toUtf8(raw, converted))
        throw Error(cannotRead() + where() + " holds a byte that code page " + codePage_.name()
                    + " does not define");
    buffer = std::move(converted);
    return buffer;
}

std::optional<std::string_view> CsvContent::textAhead(const CsvField& field, std::string& buffer) const
{
    const std::string_view raw = csvValue(scanner_, dialect_, field, buffer);
    if (!hasHighByte(raw))
        return raw;
    switch (encoding_.load(std::memory_order_acquire)) {
    case Encoding::Utf8:
        if (CodePage::isUtf8(raw))
            return raw;
        return std::nullopt;
    case Encoding::CodePage: {
        std::string converted;
        if (!codePage_.toUtf8(raw, converted))
            return std::nullopt;
        buffer = std::move(converted);
        return std::string_view(buffer);
    }
    case Encoding::Undecided:
        break;
    }
    return std::nullopt;
}

} // namespace engine::files
