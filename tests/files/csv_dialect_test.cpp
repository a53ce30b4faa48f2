// What a CSV file's own dialect, irregular records and numbers read as.
#include "filetesting.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"
#include "engine/files/text/valuetext.h"

#include <gtest/gtest.h>

using engine::files::CsvTable;

namespace {

// A value as "i:5", "r:89.9", "t:abc" or "NULL".
std::string shown(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return "NULL";
    case engine::ValueType::Integer:
        return "i:" + std::to_string(v.integer);
    case engine::ValueType::Real:
        return "r:" + engine::files::textOfReal(v.real);
    default:
        return "t:" + std::string(v.bytes);
    }
}

struct Table {
    std::vector<std::string> columns;
    Rows rows;
};

Table readAll(CsvTable& table)
{
    Table t;
    for (const auto& field : table.fields())
        t.columns.push_back(field.name);
    auto reader = table.read();
    while (reader->next()) {
        std::vector<std::string> row;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            row.push_back(shown(reader->cell(i)));
        t.rows.push_back(row);
    }
    return t;
}

struct DialectCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> columns;
    Rows rows;
    const char* fileName = "t.csv";
};

std::ostream& operator<<(std::ostream& out, const DialectCase& c)
{
    return out << c.name;
}

class CsvDialectRead : public testing::TestWithParam<DialectCase> {};

TEST_P(CsvDialectRead, FindsTheTable)
{
    const DialectCase& c = GetParam();
    TempDir dir;
    CsvTable table(dir.write(c.fileName, c.bytes), ',', {"CP1251"});
    const Table t = readAll(table);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_EQ(t.rows, c.rows);
}

const Rows annBob{{"i:1", "t:Ann"}, {"i:2", "t:Bob"}};

INSTANTIATE_TEST_SUITE_P(
    Dialects, CsvDialectRead,
    testing::Values(
        DialectCase{"Comma", "id,name\n1,Ann\n2,Bob\n", {"id", "name"}, annBob},
        DialectCase{"SemicolonInACsvFile", "id;name\n1;Ann\n2;Bob\n", {"id", "name"}, annBob},
        DialectCase{"Tab", "id\tname\n1\tAnn\n2\tBob\n", {"id", "name"}, annBob},
        DialectCase{"Pipe", "id|name\n1|Ann\n2|Bob\n", {"id", "name"}, annBob},
        DialectCase{"SemicolonWithCommasInValues", "id;name\n1;Ann, Jr\n2;Bob, Sr\n",
                    {"id", "name"}, {{"i:1", "t:Ann, Jr"}, {"i:2", "t:Bob, Sr"}}},
        DialectCase{"DoubleQuotesDoubled", "id,name\n1,\"A, \"\"B\"\"\"\n2,Bob\n", {"id", "name"},
                    {{"i:1", "t:A, \"B\""}, {"i:2", "t:Bob"}}},
        DialectCase{"SingleQuotes", "id,name\n1,'A, B'\n2,'Bob'\n", {"id", "name"},
                    {{"i:1", "t:A, B"}, {"i:2", "t:Bob"}}},
        DialectCase{"BackslashEscapes", "id,name\n1,\"say \\\"hi\\\", ok\"\n2,Bob\n",
                    {"id", "name"}, {{"i:1", "t:say \"hi\", ok"}, {"i:2", "t:Bob"}}},
        DialectCase{"NoQuoting", "id,size\n1,\"5 in\n2,7\"\n", {"id", "size"},
                    {{"i:1", "t:\"5 in"}, {"i:2", "t:7\""}}},
        DialectCase{"NoHeaderOverNumbers", "1,Ann\n2,Bob\n", {"column1", "column2"}, annBob},
        DialectCase{"LoneRecordOfNumbersIsData", "1;2\n", {"column1", "column2"}, {{"i:1", "i:2"}}},
        DialectCase{"LoneRecordOfTextsIsTheHeader", "id;name\n", {"id", "name"}, {}},
        DialectCase{"HeaderOfTexts", "name,city\nAnn,Tver\n", {"name", "city"},
                    {{"t:Ann", "t:Tver"}}},
        DialectCase{"PreambleAboveTheHeader",
                    "Отчёт за май\n\nСоставлен: 2023-06-01\nid;name\n1;Ann\n2;Bob\n", {"id", "name"},
                    annBob},
        DialectCase{"FooterBelowTheData", "id;name;sum\n1;Ann;5\n2;Bob;6\n\nИтого: 11\n",
                    {"id", "name", "sum"}, {{"i:1", "t:Ann", "i:5"}, {"i:2", "t:Bob", "i:6"}}},
        DialectCase{"CarriageReturnLineFeeds", "id,name\r\n1,Ann\r\n2,Bob\r\n", {"id", "name"},
                    annBob},
        DialectCase{"CarriageReturns", "id,name\r1,Ann\r2,Bob", {"id", "name"}, annBob},
        DialectCase{"ByteOrderMark", "\xEF\xBB\xBFid;name\n1;Ann\n2;Bob\n", {"id", "name"}, annBob},
        DialectCase{"DecimalCommaInCp1251",
                    "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0\r\n\xD5\xEB\xE5\xE1;89,90\r\n"
                    "\xCC\xEE\xEB\xEE\xEA\xEE;120,5\r\n",
                    {"Товар", "Цена"}, {{"t:Хлеб", "r:89.9"}, {"t:Молоко", "r:120.5"}}},
        DialectCase{"TsvOfOneColumnKeepsItsName", "name\nAnn\n", {"name"}, {{"t:Ann"}}, "t.tsv"}));

class CsvIrregular : public testing::TestWithParam<DialectCase> {};

TEST_P(CsvIrregular, NeverFailTheFile)
{
    const DialectCase& c = GetParam();
    TempDir dir;
    CsvTable table(dir.write(c.fileName, c.bytes), ',', {"CP1251"});
    const Table t = readAll(table);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_EQ(t.rows, c.rows);
}

std::string regularRows(int count)
{
    std::string text = "a,b\n";
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + ",x\n";
    return text;
}

Rows regularRowsThen(int count, std::vector<std::string> last)
{
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({"i:" + std::to_string(i), "t:x"});
    rows.push_back(std::move(last));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Records, CsvIrregular,
    testing::Values(
        DialectCase{"FewerFieldsArePaddedWithNull", "a,b,c\n1,2,3\n4\n5,6,7\n", {"a", "b", "c"},
                    {{"i:1", "i:2", "i:3"}, {"i:4", "NULL", "NULL"}, {"i:5", "i:6", "i:7"}}},
        DialectCase{"MoreFieldsInTheSampleGetColumns", "a,b\n1,2\n3,4,5\n6,7\n",
                    {"a", "b", "column3"},
                    {{"i:1", "i:2", "NULL"}, {"i:3", "i:4", "i:5"}, {"i:6", "i:7", "NULL"}}},
        DialectCase{"MoreFieldsPastTheSampleStayInTheLastColumn",
                    regularRows(2100) + "9,y,\"z\",w\n", {"a", "b"},
                    regularRowsThen(2100, {"i:9", "t:y,\"z\",w"})},
        DialectCase{"StrayQuoteInAnUnquotedField", "a,b\n5\" pipe,1\nx,2\n", {"a", "b"},
                    {{"t:5\" pipe", "i:1"}, {"t:x", "i:2"}}},
        DialectCase{"TextAfterTheClosingQuote", "a,b\n\"x\"y,1\nz,2\n", {"a", "b"},
                    {{"t:xy", "i:1"}, {"t:z", "i:2"}}},
        DialectCase{"UnclosedQuoteAtTheEndOfTheFile", "a,b\n1,\"x, y\"\n2,\"open\n3,y\n",
                    {"a", "b"}, {{"i:1", "t:x, y"}, {"i:2", "t:open\n3,y\n"}}},
        DialectCase{"BlankAndRepeatedNames", ",id,ID, ,column1\n1,2,3,4,5\n",
                    {"column1_2", "id", "column3", "column4", "column1"},
                    {{"i:1", "i:2", "i:3", "i:4", "i:5"}}}));

struct NoTableCase {
    const char* name;
    std::string bytes;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const NoTableCase& c)
{
    return out << c.name;
}

class CsvNoTable : public testing::TestWithParam<NoTableCase> {};

TEST_P(CsvNoTable, FailsSayingWhy)
{
    TempDir dir;
    CsvTable table(dir.write("t.csv", GetParam().bytes), ',', {"CP1251"});
    EXPECT_EQ(engineError([&] { table.fields(); }), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvNoTable,
    testing::Values(
        NoTableCase{"Empty", "", "cannot read table 't.csv': the file is empty, so it holds no table"},
        NoTableCase{"OnlyEmptyLines", "\r\n\n\n",
                    "cannot read table 't.csv': the file holds only empty lines, so it holds no "
                    "table"},
        NoTableCase{"BinaryData", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                    "cannot read table 't.csv': it holds binary data (NUL bytes) and no "
                    "delimited lines, so it holds no table"}));

struct NumberCase {
    const char* name;
    std::string text;
    std::string value;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c)
{
    return out << c.name;
}

class CsvNumbers : public testing::TestWithParam<NumberCase> {};

// Each text stands in a column of numbers with decimal points, so only its
// own form decides.
TEST_P(CsvNumbers, AreNumbersOnlyWhereTheirTextIsTheNumbers)
{
    TempDir dir;
    CsvTable table(dir.write("t.csv", "k;v\n1;" + GetParam().text + "\n2;0.5\n3;0.25\n"), ',',
                   {"CP1251"});
    EXPECT_EQ(readAll(table).rows.at(0).at(1), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CsvNumbers,
    testing::Values(NumberCase{"Integer", "42", "i:42"}, NumberCase{"Negative", "-7", "i:-7"},
                    NumberCase{"Zero", "0", "i:0"},
                    NumberCase{"LargestInteger", "9223372036854775807", "i:9223372036854775807"},
                    NumberCase{"SmallestInteger", "-9223372036854775808", "i:-9223372036854775808"},
                    NumberCase{"PastTheIntegers", "9223372036854775808", "t:9223372036854775808"},
                    NumberCase{"Decimal", "12.5", "r:12.5"},
                    NumberCase{"TrailingZero", "12.50", "r:12.5"},
                    NumberCase{"FifteenDigits", "1234567.89012345", "r:1234567.89012345"},
                    NumberCase{"SixteenDigits", "1234567.890123456", "r:1234567.890123456"},
                    NumberCase{"SeventeenDigitsAsWritten", "0.30000000000000004", "r:0.30000000000000004"},
                    NumberCase{"SeventeenDigitsNotAsWritten", "0.30000000000000001", "t:0.30000000000000001"},
                    NumberCase{"EighteenDigits", "1.23456789012345678", "t:1.23456789012345678"},
                    NumberCase{"ZerosAroundTheDigits", "0.000123400", "r:0.0001234"},
                    NumberCase{"LeadingZero", "007", "t:007"}, NumberCase{"Plus", "+5", "t:+5"},
                    NumberCase{"Exponent", "1e3", "t:1e3"}, NumberCase{"NoWholeDigits", ".5", "r:0.5"},
                    NumberCase{"NegativeNoWholeDigits", "-.097", "r:-0.097"},
                    NumberCase{"LeadingZeroBeforeTheMark", "00.5", "t:00.5"},
                    NumberCase{"NoFractionDigits", "5.", "t:5."},
                    NumberCase{"MinusZero", "-0", "t:-0"}, NumberCase{"Blank", " 5", "t: 5"},
                    NumberCase{"CommaInAPointFile", "1,5", "t:1,5"},
                    NumberCase{"Date", "2023-01-05", "t:2023-01-05"},
                    NumberCase{"EmptyIsNull", "", "NULL"},
                    NumberCase{"QuotedEmptyIsText", "\"\"", "t:"},
                    NumberCase{"QuotedNumber", "\"42\"", "i:42"}));

// A column whose numerals keep their form (leading zeros) is a column of
// codes: its values are TEXT, also those that look like numbers.
TEST(CsvCodes, AColumnOfCodesIsText)
{
    TempDir dir;
    CsvTable table(dir.write("t.csv", "code,n\n007,1\n7,2\n"), ',', {"CP1251"});
    EXPECT_EQ(readAll(table).rows, (Rows{{"t:007", "i:1"}, {"t:7", "i:2"}}));
}

struct QueryCase {
    const char* name;
    std::string bytes;
    std::string sql;
    Rows rows;
};

std::ostream& operator<<(std::ostream& out, const QueryCase& c)
{
    return out << c.name;
}

class CsvQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(CsvQueries, CompareAsNumbersAndAsBefore)
{
    TempDir dir;
    dir.write("t.csv", GetParam().bytes);
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, GetParam().sql), GetParam().rows);
}

const std::string totals = "id,total,code\n1,50,007\n2,150,010\n3,9.5,7\n";
const std::string prices = "Товар;Цена\r\nХлеб;89,90\r\nСыр;10,10\r\n";

INSTANTIATE_TEST_SUITE_P(
    Statements, CsvQueries,
    testing::Values(
        QueryCase{"GreaterThan", totals, "SELECT id FROM t WHERE total > 100", {{"2"}}},
        QueryCase{"MaxAndMin", totals, "SELECT max(total), min(total) FROM t", {{"150", "9.500000"}}},
        QueryCase{"OrderBy", totals, "SELECT id FROM t ORDER BY total", {{"3"}, {"1"}, {"2"}}},
        QueryCase{"SumOfDecimalCommas", prices, "SELECT sum(\"Цена\") FROM t", {{"100.000000"}}},
        QueryCase{"TypeOf", totals, "SELECT typeof(id), typeof(total), typeof(code) FROM t WHERE id = 3",
                  {{"integer", "real", "text"}}},
        QueryCase{"IdAsText", totals, "SELECT total FROM t WHERE id = '2'", {{"150"}}},
        QueryCase{"IdAsNumber", totals, "SELECT total FROM t WHERE id = 2", {{"150"}}},
        QueryCase{"IdAsRealText", totals, "SELECT total FROM t WHERE id = '2.0'", {{"150"}}},
        QueryCase{"CodeAsText", totals, "SELECT id FROM t WHERE code = '007'", {{"1"}}},
        QueryCase{"CodeThatLooksLikeANumber", totals, "SELECT id FROM t WHERE code = '7'", {{"3"}}},
        QueryCase{"RealAsText", totals, "SELECT id FROM t WHERE total = '9.5'", {{"3"}}},
        QueryCase{"EmptyFieldsAreNoValues", "id,total\n1,50\n2,\n3,150\n",
                  "SELECT max(total), avg(total), count(total) FROM t", {{"150", "100.000000", "2"}}},
        QueryCase{"JoinOnNumbers", totals, "SELECT a.id FROM t a JOIN t b ON a.id = b.id + 1",
                  {{"2"}, {"3"}}}));

} // namespace
