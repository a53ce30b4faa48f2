#include "filetesting.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"

#include <gtest/gtest.h>

using engine::files::CsvTable;

namespace {

struct ReadCase {
    const char* name;
    const char* fileName;
    std::string bytes;
    std::vector<std::string> columns;
    Rows rows;
    std::string error = {}; // the message reading fails with, if it fails
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

class CsvRead : public testing::TestWithParam<ReadCase> {};

// Reads the whole table as the virtual table does: columns, then every
// record, each value as text (numbers, which csv_dialect_test checks, too).
std::pair<std::vector<std::string>, Rows> readAll(CsvTable& table)
{
    std::vector<std::string> names;
    for (const auto& field : table.fields())
        names.push_back(field.name);
    Rows rows;
    auto reader = table.read();
    while (reader->next()) {
        std::vector<std::string> row;
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            const engine::Value v = reader->cell(i);
            if (v.type == engine::ValueType::Integer)
                row.push_back(std::to_string(v.integer));
            else if (v.type == engine::ValueType::Null)
                row.push_back("NULL");
            else
                row.emplace_back(v.bytes);
        }
        rows.push_back(row);
    }
    return {names, rows};
}

// The values as readAll() gives them, each record's cells asked for from
// the last column to the first, after one from the middle: a record is
// split only as far as a cell needs.
Rows readBackwards(CsvTable& table)
{
    const int columns = static_cast<int>(table.fields().size());
    Rows rows;
    auto reader = table.read();
    while (reader->next()) {
        std::vector<std::string> row(static_cast<std::size_t>(columns));
        reader->cell(columns / 2);
        for (int i = columns - 1; i >= 0; --i) {
            const engine::Value v = reader->cell(i);
            auto& cell = row[static_cast<std::size_t>(i)];
            if (v.type == engine::ValueType::Integer)
                cell = std::to_string(v.integer);
            else if (v.type == engine::ValueType::Null)
                cell = "NULL";
            else
                cell = std::string(v.bytes);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_P(CsvRead, ReadsTheSameValuesInAnyOrderOfColumns)
{
    const ReadCase& c = GetParam();
    if (!c.error.empty())
        return; // which cell fails first depends on the order they are asked for
    TempDir dir;
    const auto path = dir.write(c.fileName, c.bytes);
    const char delimiter = path.extension() == ".csv" ? ',' : '\t';
    CsvTable forward(path, delimiter, {"CP1251"});
    CsvTable backward(path, delimiter, {"CP1251"});
    EXPECT_EQ(readBackwards(backward), readAll(forward).second);
}

TEST_P(CsvRead, ReadsNamesAndTexts)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write(c.fileName, c.bytes);
    const char delimiter = path.extension() == ".csv" ? ',' : '\t';
    CsvTable table(path, delimiter, {"CP1251"});
    if (!c.error.empty()) {
        EXPECT_EQ(engineError([&] { readAll(table); }), c.error);
        return;
    }
    const auto [names, rows] = readAll(table);
    EXPECT_EQ(names, c.columns);
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRead,
    testing::Values(
        ReadCase{"LineFeeds", "t.csv", "id,name\n1,Ann\n2,Bob\n", {"id", "name"},
                 {{"1", "Ann"}, {"2", "Bob"}}},
        ReadCase{"CarriageReturnLineFeeds", "t.csv", "id,name\r\n1,Ann\r\n", {"id", "name"},
                 {{"1", "Ann"}}},
        ReadCase{"NoLineEndAtTheEnd", "t.csv", "a,b\n1,2", {"a", "b"}, {{"1", "2"}}},
        ReadCase{"QuotedDelimitersAndQuotes", "t.csv", "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n",
                 {"a", "b"}, {{"x,y", "say \"hi\""}}},
        ReadCase{"QuotedLineBreaks", "t.csv", "a,b\n\"one\ntwo\",\"c\r\nd\"\n3,4\n", {"a", "b"},
                 {{"one\ntwo", "c\r\nd"}, {"3", "4"}}},
        ReadCase{"EmptyFieldsAreNullQuotedOnesEmptyTexts", "t.csv", "a,b,c\n,,\n\"\",x,\n",
                 {"a", "b", "c"}, {{"NULL", "NULL", "NULL"}, {"", "x", "NULL"}}},
        ReadCase{"ByteOrderMarkIsNotPartOfTheFirstName", "t.csv",
                 "\xEF\xBB\xBFid,name\n1,\xD0\xAF\n", {"id", "name"}, {{"1", "Я"}}},
        ReadCase{"Utf8", "t.csv", "name\n\"Привет, мир\"\n", {"name"}, {{"Привет, мир"}}},
        ReadCase{"Cp1251WhenNotUtf8", "t.csv", "\xc8\xec\xff\n\xcf\xf0\xe8\xe2\xe5\xf2\n",
                 {"Имя"}, {{"Привет"}}},
        ReadCase{"Cp1251FoundLate", "t.csv", "a,b\n1,x\n2,\xcf\xf0\xe8\n", {"a", "b"},
                 {{"1", "x"}, {"2", "При"}}},
        ReadCase{"BlankAndRepeatedNames", "t.csv", ",id,ID, ,column1\n1,2,3,4,5\n",
                 {"column1_2", "id", "column3", "column4", "column1"},
                 {{"1", "2", "3", "4", "5"}}},
        ReadCase{"HeaderOnly", "t.csv", "a,b\r\n", {"a", "b"}, {}},
        ReadCase{"EmptyLinesAreSkipped", "t.csv", "a\n1\n\n2\r\n\r\n", {"a"}, {{"1"}, {"2"}}},
        ReadCase{"QuotedEmptyLineIsARecord", "t.csv", "a\n\"\"\n", {"a"}, {{""}}},
        ReadCase{"TabsInTsv", "t.tsv", "a\tb\nx,y\t\"x\ty\"\n", {"a", "b"}, {{"x,y", "x\ty"}}},
        ReadCase{"RaggedLineGetsAColumn", "customers.csv", "a,b\n1,2\n1,2,3\n",
                 {"a", "b", "column3"}, {{"1", "2", "NULL"}, {"1", "2", "3"}}},
        ReadCase{"ShortLineAfterBreaksInQuotesIsPadded", "t.csv", "a,b\n\"x\ny\",1\n1\n",
                 {"a", "b"}, {{"x\ny", "1"}, {"1", "NULL"}}},
        ReadCase{"EmptyFile", "t.csv", "", {}, {},
                 "cannot read table 't.csv': the file is empty, so it holds no table"},
        ReadCase{"UnclosedQuoteEndsAtTheEndOfTheFile", "t.csv", "a,b\n\"x\",1\n\"abc\n", {"a", "b"},
                 {{"x", "1"}, {"abc\n", "NULL"}}},
        ReadCase{"TextAfterClosingQuoteIsPartOfTheField", "t.csv", "a,b\n\"x\"y,1\n", {"a", "b"},
                 {{"xy", "1"}}},
        ReadCase{"ByteTheCodePageLacks", "t.csv", "a\n\x98\n", {}, {},
                 "cannot read table 't.csv': line 2, column 'a' holds a byte that code page "
                 "CP1251 does not define"},
        ReadCase{"LineCountsBreaksInQuotes", "t.csv", "a,b\n\"x\ny\",\"p\"\"q\"\n1,\x98\n", {}, {},
                 "cannot read table 't.csv': line 4, column 'b' holds a byte that code page "
                 "CP1251 does not define"},
        ReadCase{"Utf8AndCp1251NearByIsCp1251", "t.csv", "a\nЯ\n\xcf\n", {"a"},
                 {{"Р\xd0\x87"}, {"П"}}},
        ReadCase{"Utf8ThenInvalidFarOn", "t.csv", "a\nЯ\n" + repeated("x\n", 3000) + "\xcf\n", {},
                 {},
                 "cannot read table 't.csv': line 3003, column 'a' is not valid UTF-8, although "
                 "the file's text before it is"}));

struct EncodeCase {
    const char* name;
    std::string header; // the file: its header line
    engine::files::Record values;
    std::string record; // the encoded record, or
    std::string error = {}; // the message encoding fails with
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& c)
{
    return out << c.name;
}

class CsvEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(CsvEncode, QuotesOnlyWhereNeededAndRefusesWhatItCannotHold)
{
    const EncodeCase& c = GetParam();
    TempDir dir;
    CsvTable table(dir.write("t.csv", c.header), ',', {"CP1251"});
    if (!c.error.empty()) {
        EXPECT_EQ(engineError([&] { table.encode(c.values); }), c.error);
        return;
    }
    EXPECT_EQ(table.encode(c.values), c.record);
}

using engine::files::Blob;

INSTANTIATE_TEST_SUITE_P(
    Values, CsvEncode,
    testing::Values(
        EncodeCase{"PlainTexts", "a,b\n", {std::string("x"), std::string("y z")}, "x,y z"},
        EncodeCase{"NumbersAndNull", "a,b,c\n", {std::int64_t{-7}, 2.5, std::monostate{}},
                   "-7,2.5,"},
        EncodeCase{"WholeRealKeepsItsPoint", "a\n", {1.0}, "1.0"},
        EncodeCase{"DelimiterQuoteAndBreaksAreQuoted", "a,b,c\n",
                   {std::string("x,y"), std::string("say \"hi\""), std::string("1\r\n2")},
                   "\"x,y\",\"say \"\"hi\"\"\",\"1\r\n2\""},
        EncodeCase{"LoneEmptyValueIsQuoted", "a\n", {std::string()}, "\"\""},
        EncodeCase{"EmptyTextIsQuotedNullIsNot", "a,b\n", {std::string(), std::monostate{}}, "\"\","},
        EncodeCase{"Utf8FileTakesUtf8", "имя\n", {std::string("日本")}, "日本"},
        EncodeCase{"Cp1251FileTakesCp1251", "\xc8\xec\xff\n", {std::string("Привет")},
                   "\xcf\xf0\xe8\xe2\xe5\xf2"},
        EncodeCase{"CharacterTheCodePageLacks", "\xc8\xec\xff\n", {std::string("Go 日本")}, "",
                   "cannot write table 't.csv': column 'Имя': code page CP1251 of the file "
                   "cannot hold the character '日'"},
        EncodeCase{"BlobIsRefused", "a\n", {Blob{"\x01\x02"}}, "",
                   "cannot write table 't.csv': column 'a' is given a BLOB; a CSV file holds "
                   "only text"}));

} // namespace
