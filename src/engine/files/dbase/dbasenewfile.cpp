#include "engine/files/dbase/dbasenewfile.h"

#include "engine/files/text/codepage.h"
#include "engine/posix/filewriter.h"
#include "engine/files/vtab/foldertables.h"
#include "engine/files/commit/keptrows.h"
#include "engine/files/text/tablefileerror.h"
#include "engine/files/text/valuetext.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace engine::files {

namespace {

struct NewField {
    std::string name; // in the code page
    char type = 'C';
    std::size_t length = 1;
    std::size_t decimals = 0;
};

std::uint8_t languageDriverOf(const std::string& codePage)
{
    static const std::map<std::string, std::uint8_t> drivers{
        {"cp437", 0x01}, {"cp850", 0x02}, {"cp1252", 0x03}, {"cp866", 0x26},
        {"cp852", 0x64}, {"cp1250", 0xC8}, {"cp1251", 0xC9}};
    const auto found = drivers.find(lowerAscii(codePage));
    return found == drivers.end() ? 0 : found->second;
}

// The field a column without values gets from its declared type.
NewField declaredField(const std::string& declaredType)
{
    const std::string type = lowerAscii(declaredType);
    if (type.find("int") != std::string::npos)
        return {"", 'N', 18, 0};
    if (type.find("real") != std::string::npos || type.find("floa") != std::string::npos
        || type.find("doub") != std::string::npos || type.find("num") != std::string::npos
        || type.find("dec") != std::string::npos)
        return {"", 'N', 19, 6};
    if (type == "date")
        return {"", 'D', 8, 0};
    return {"", 'C', 254, 0};
}

class Encoder {
public:
    Encoder(const std::string& fileName, const CodePage& codePage)
        : doing_(cannotWriteTable(fileName)), codePage_(codePage)
    {
    }

    std::string text(const std::string& utf8, const std::string& column) const
    {
        std::string out;
        if (!codePage_.fromUtf8(utf8, out))
            throw Error(doing_ + "column " + quotedValue(column) + ": code page " + codePage_.name()
                        + " cannot hold the character '" + codePage_.firstRefused(utf8) + "'");
        return out;
    }

    // The field's text of a value: a number as digits, text in the code page.
    std::string valueText(const CellValue& v, const std::string& column, char type,
                          std::size_t decimals) const
    {
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return decimals ? fixed(static_cast<double>(*i), decimals) : textOfInteger(*i);
        if (const auto* r = std::get_if<double>(&v))
            return type == 'C' ? textOfReal(*r) : fixed(*r, decimals);
        if (const auto* t = std::get_if<std::string>(&v))
            return text(*t, column);
        if (std::holds_alternative<Blob>(v))
            fail(column, "is given a BLOB, which a new dBase table does not hold");
        return {};
    }

    [[noreturn]] void fail(const std::string& column, const std::string& what) const
    {
        throw Error(doing_ + "column " + quotedValue(column) + " " + what);
    }

    static std::string fixed(double value, std::size_t decimals)
    {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), value);
        return buffer;
    }

private:
    std::string doing_;
    const CodePage& codePage_;
};

// NULL, or an empty text (an empty field of a CSV file): the field's blank.
bool isBlank(const CellValue& v)
{
    const auto* text = std::get_if<std::string>(&v);
    return std::holds_alternative<std::monostate>(v) || (text && text->empty());
}

// The decimals a real needs to be written exactly as SQLite shows it.
std::size_t decimalsOf(double value)
{
    const std::string text = textOfReal(value);
    const auto point = text.find('.');
    if (text.find('e') != std::string::npos || point == std::string::npos)
        return 0;
    const std::size_t decimals = text.size() - point - 1;
    return decimals == 1 && text.back() == '0' ? 0 : decimals;
}

// What the values of one column need, taken row by row.
struct ColumnNeeds {
    bool any = false;   // a value that is not blank
    bool texts = false; // a text among them
    std::size_t decimals = 0;

    void take(const CellValue& v, const std::string& column, const Encoder& encoder)
    {
        if (isBlank(v))
            return;
        any = true;
        if (std::holds_alternative<Blob>(v))
            encoder.fail(column, "is given a BLOB, which a new dBase table does not hold");
        texts = texts || std::holds_alternative<std::string>(v);
        if (const auto* r = std::get_if<double>(&v))
            decimals = std::max(decimals, decimalsOf(*r));
    }

    // The field, as wide as 1 until its values widen it.
    NewField field(const NewColumn& column) const
    {
        if (!any)
            return declaredField(column.declaredType);
        return {"", texts ? 'C' : 'N', 1, texts ? 0 : decimals};
    }
};

// Widens the fields of columns that took their type from values to the
// widest value, failing a value wider than dBase holds.
void widen(std::vector<NewField>& fields, const std::vector<ColumnNeeds>& needs, const Record& row,
           const NewTable& table, const Encoder& encoder)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        NewField& field = fields[i];
        if (!needs[i].any || isBlank(row[i]))
            continue;
        const std::string& name = table.fields[i].name;
        const std::size_t length = encoder.valueText(row[i], name, field.type, field.decimals).size();
        const std::size_t limit = field.type == 'C' ? 254 : 19;
        if (length > limit)
            encoder.fail(name, "holds a value of " + std::to_string(length) + " characters; a new "
                         "dBase " + (field.type == 'C' ? "C" : "N") + " field holds at most "
                         + std::to_string(limit));
        field.length = std::max(field.length, length);
    }
}

void put16(std::string& s, std::size_t at, std::size_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::size_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

// The rows are read once (a SELECT's run once) and kept aside, so that the
// fields can be chosen from every value before the first record is written.
void writeNewDbase(posix::FileWriter& out, const std::string& fileName, const NewTable& table,
                   const FileOptions& options)
{
    const CodePage codePage(options.codePage.empty() ? "CP866" : options.codePage);
    const Encoder encoder(fileName, codePage);
    std::vector<ColumnNeeds> needs(table.fields.size());
    KeptRows rows;
    forEachRow(table, [&](const Record& row) {
        for (std::size_t i = 0; i < needs.size(); ++i)
            needs[i].take(row[i], table.fields[i].name, encoder);
        rows.add(row);
    });
    std::vector<NewField> fields;
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        fields.push_back(needs[i].field(table.fields[i]));
    rows.forEach([&](const Record& row) { widen(fields, needs, row, table, encoder); });
    std::size_t recordLength = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        NewField& field = fields[i];
        field.name = encoder.text(table.fields[i].name, table.fields[i].name);
        if (field.name.size() > 10 || field.name.empty())
            encoder.fail(table.fields[i].name, "has a name of " + std::to_string(field.name.size())
                         + " bytes; a dBase field name has 1 to 10");
        recordLength += field.length;
    }
    const std::size_t headerLength = 32 + 32 * fields.size() + 1;
    std::string header(headerLength, '\0');
    header[0] = 0x03;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    header[1] = static_cast<char>(today.tm_year % 100);
    header[2] = static_cast<char>(today.tm_mon + 1);
    header[3] = static_cast<char>(today.tm_mday);
    put32(header, 4, static_cast<std::size_t>(rows.size()));
    put16(header, 8, headerLength);
    put16(header, 10, recordLength);
    header[29] = static_cast<char>(languageDriverOf(codePage.name()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t at = 32 + 32 * i;
        header.replace(at, fields[i].name.size(), fields[i].name);
        header[at + 11] = fields[i].type;
        header[at + 16] = static_cast<char>(fields[i].length);
        header[at + 17] = static_cast<char>(fields[i].decimals);
    }
    header[headerLength - 1] = 0x0D;

    out.append(header);
    std::string record;
    rows.forEach([&](const Record& row) {
        record.assign(1, ' ');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const NewField& f = fields[i];
            const std::string text = encoder.valueText(row[i], table.fields[i].name, f.type, f.decimals);
            record.append(f.type == 'N' ? f.length - text.size() : 0, ' ');
            record += text;
            record.append(f.type == 'N' ? 0 : f.length - text.size(), ' ');
        }
        out.append(record);
    });
    out.append("\x1A");
}

} // namespace engine::files
