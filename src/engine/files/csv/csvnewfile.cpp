#include "engine/files/csv/csvnewfile.h"

#include "engine/files/csv/csvnumber.h"
#include "engine/files/text/codepage.h"
#include "engine/files/text/tablefileerror.h"
#include "engine/files/text/valuetext.h"
#include "engine/posix/filewriter.h"
#include "engine/results/quotedfield.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

namespace engine::files {

namespace {

void appendField(std::string& out, const std::string& text, char delimiter, bool alone,
                 bool quote = false)
{
    const char specials[] = {delimiter, '"', '\r', '\n'};
    if (!quote && text.find_first_of(specials, 0, 4) == std::string::npos && !(alone && text.empty())) {
        out += text;
        return;
    }
    appendQuotedField(out, text);
}

std::string textOf(const CellValue& value, const std::string& fileName, const std::string& column)
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return textOfInteger(*i);
    if (const auto* r = std::get_if<double>(&value))
        return csvNumberText(*r, CsvNumberStyle{});
    if (std::holds_alternative<Blob>(value))
        throw Error(cannotWriteTable(fileName) + "column " + quotedValue(column)
                    + " is given a BLOB; a CSV file holds only text");
    if (const auto* t = std::get_if<std::string>(&value)) {
        if (!CodePage::isUtf8(*t))
            throw Error(cannotWriteTable(fileName) + "column " + quotedValue(column)
                        + " is given text that is not valid UTF-8");
        return *t;
    }
    return {};
}

} // namespace

void writeNewCsv(posix::FileWriter& out, const std::string& fileName, char delimiter,
                 const NewTable& table)
{
    const bool alone = table.fields.size() == 1;
    std::string line;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        if (i > 0)
            line += delimiter;
        // A name that reads as a number is quoted, which keeps it a name.
        Value number;
        appendField(line, table.fields[i].name, delimiter, alone,
                    csvNumber(table.fields[i].name, '.', number));
    }
    out.append(line + "\n");
    forEachRow(table, [&](const Record& row) {
        line.clear();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                line += delimiter;
            const auto* text = std::get_if<std::string>(&row[i]);
            appendField(line, textOf(row[i], fileName, table.fields[i].name), delimiter, alone,
                        text && text->empty()); // an empty field without quotes is NULL
        }
        line += '\n';
        out.append(line);
    });
}

} // namespace engine::files
