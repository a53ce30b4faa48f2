// Writes keep a CSV file's dialect, and the text of every field a statement
// did not change.
#include "filetesting.h"

#include "engine/error.h"

#include <gtest/gtest.h>

namespace {

struct WriteCase {
    const char* name;
    std::string before;
    std::string sql;
    std::string after;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c)
{
    return out << c.name;
}

class CsvDialectWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(CsvDialectWrite, KeepsTheFilesOwnText)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("t.csv", c.before);
    auto connection = connectFolder(dir);
    run(*connection, c.sql);
    EXPECT_EQ(fileBytes(path), c.after);
}

// "Товар;Цена;Код" over two goods, in CP1251 with CRLF and decimal commas.
const std::string goods = "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0;\xCA\xEE\xE4\r\n"
                          "\xD5\xEB\xE5\xE1;89,90;007\r\n"
                          "\xD1\xFB\xF0;\"120,50\";008\r\n";

INSTANTIATE_TEST_SUITE_P(
    Statements, CsvDialectWrite,
    testing::Values(
        WriteCase{"UnchangedNumbersKeepTheirText", goods,
                  "UPDATE t SET \"Товар\" = 'Хлеб белый' WHERE \"Код\" = '007'",
                  "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0;\xCA\xEE\xE4\r\n"
                  "\xD5\xEB\xE5\xE1 \xE1\xE5\xEB\xFB\xE9;89,90;007\r\n"
                  "\xD1\xFB\xF0;\"120,50\";008\r\n"},
        WriteCase{"UnchangedQuotedFieldKeepsItsQuotes", goods,
                  "UPDATE t SET \"Код\" = '009' WHERE \"Цена\" > 100",
                  "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0;\xCA\xEE\xE4\r\n"
                  "\xD5\xEB\xE5\xE1;89,90;007\r\n"
                  "\xD1\xFB\xF0;\"120,50\";009\r\n"},
        WriteCase{"ChangedNumberTakesTheDecimalComma", goods,
                  "UPDATE t SET \"Цена\" = \"Цена\" / 2 WHERE \"Код\" = '008'",
                  "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0;\xCA\xEE\xE4\r\n"
                  "\xD5\xEB\xE5\xE1;89,90;007\r\n"
                  "\xD1\xFB\xF0;60,25;008\r\n"},
        WriteCase{"InsertTakesDelimiterLineEndCodePageAndDecimals", goods,
                  "INSERT INTO t VALUES ('Чай; чёрный', 5.5, '010')",
                  goods + "\"\xD7\xE0\xE9; \xF7\xB8\xF0\xED\xFB\xE9\";5,50;010\r\n"},
        WriteCase{"SingleQuotesAndPipes", "id|name\n1|'a|b'\n2|x\n",
                  "UPDATE t SET name = 'c|d' WHERE id = 2", "id|name\n1|'a|b'\n2|'c|d'\n"},
        WriteCase{"BackslashEscapes", "id,name\n1,\"say \\\"hi\\\"\"\n2,x\n",
                  "UPDATE t SET name = 'a\"b' WHERE id = 2",
                  "id,name\n1,\"say \\\"hi\\\"\"\n2,\"a\\\"b\"\n"},
        WriteCase{"ChangedPaddedRecordTakesTheHeadersShape", "a,b,c\n1,2,3\n4\n5,6,7\n",
                  "UPDATE t SET b = 9 WHERE a = 4", "a,b,c\n1,2,3\n4,9,\n5,6,7\n"},
        WriteCase{"UnchangedIrregularRecordStaysAsItWas", "a,b,c\n1,2,3\n4\n5,6,7\n",
                  "UPDATE t SET b = 9 WHERE a = 5", "a,b,c\n1,2,3\n4\n5,9,7\n"},
        WriteCase{"PreambleAndFooterStay", "Report\n\nid;n\n1;2\n\nTotal: 2\n",
                  "INSERT INTO t VALUES (3, 4)", "Report\n\nid;n\n1;2\n3;4\n\nTotal: 2\n"},
        WriteCase{"EmptyTextAndNullStayApart", "a,b\n1,x\n",
                  "INSERT INTO t VALUES (2, ''), (3, NULL)", "a,b\n1,x\n2,\"\"\n3,\n"},
        WriteCase{"NoHeaderStaysWithout", "1,Ann\n2,Bob\n",
                  "UPDATE t SET column2 = 'Cy' WHERE column1 = 2", "1,Ann\n2,Cy\n"}));

// Python's csv module reads a table that Tarnwick wrote into a semicolon
// file with its own dialect given.
TEST(CsvDialectWrite, PythonReadsTheFileBack)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "id;text\n1;plain\n");
    auto c = connectFolder(dir);
    run(*c, "INSERT INTO t VALUES (2, 'a;b \"q\"'), (3, 4.25)");
    const std::string script = "import csv, sys\n"
                               "with open(sys.argv[1], newline='') as f:\n"
                               "    for row in csv.reader(f, delimiter=';'):\n"
                               "        print('|'.join(row))\n";
    const auto scriptPath = dir.write("read.py", script);
    const std::string out = dir.path() / "out.txt";
    ASSERT_EQ(std::system(("python3 " + scriptPath.string() + " " + path.string() + " > " + out).c_str()), 0);
    EXPECT_EQ(fileBytes(out), "id|text\n1|plain\n2|a;b \"q\"\n3|4.25\n");
}

struct OverrideCase {
    const char* name;
    std::string bytes;
    std::string override;
    Rows rows;
    std::string error = {};
};

std::ostream& operator<<(std::ostream& out, const OverrideCase& c)
{
    return out << c.name;
}

class CsvOverrideFile : public testing::TestWithParam<OverrideCase> {};

TEST_P(CsvOverrideFile, CorrectsWhatWasDetected)
{
    const OverrideCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", c.bytes);
    dir.write("t.csv.ini", c.override);
    auto connection = connectFolder(dir);
    if (!c.error.empty()) {
        EXPECT_EQ(engineError([&] { rowsOf(*connection, "SELECT * FROM t"); }), c.error);
        return;
    }
    EXPECT_EQ(rowsOf(*connection, "SELECT * FROM t"), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvOverrideFile,
    testing::Values(
        OverrideCase{"Delimiter", "a,b;c\nx,y;3\n", "delimiter = ;\n", {{"x,y", "3"}}},
        OverrideCase{"NamedDelimiterAndComments", "a\tb\n1\t2\n", "# a TSV\ndelimiter = tab\n",
                     {{"1", "2"}}},
        OverrideCase{"HeaderNo", "name,city\nAnn,Tver\n", "header = no\n",
                     {{"name", "city"}, {"Ann", "Tver"}}},
        OverrideCase{"QuoteNone", "a,b\n\"x,y\n", "quote = none\n", {{"\"x", "y"}}},
        OverrideCase{"CodePageAndDecimalMark", "a;b\n\x8F;1,5\n",
                     "Code Page = CP866\ndecimal mark = point\n", {{"П", "1,5"}}},
        OverrideCase{"AllSettingsAsTheReadmeShowsThem", "a;b\n\xCF;1,5\n",
                     "# Продажи 2023.csv, a spreadsheet's export\n"
                     "# delimiter: comma, semicolon, tab, pipe, space, or the character itself\n"
                     "delimiter = ;\n"
                     "# quote: double, single or none; escape: doubled or backslash\n"
                     "quote = double\nescape = doubled\n# header: yes or no\nheader = yes\n"
                     "# code page: UTF-8 or a code page such as CP866; decimal mark: comma or point\n"
                     "code page = CP1251\ndecimal mark = comma\n",
                     {{"П", "1.500000"}}},
        OverrideCase{"UnknownSetting", "a\n1\n", "\ndelimeter = ;\n", {},
                     "cannot prepare the statement: cannot read table 't.csv': its override "
                     "'t.csv.ini', line 2: unknown setting 'delimeter'; the settings are "
                     "delimiter, quote, escape, header, code page, decimal mark, thousands and footer"},
        OverrideCase{"BadValue", "a\n1\n", "header = maybe\n", {},
                     "cannot prepare the statement: cannot read table 't.csv': its override "
                     "'t.csv.ini', line 1: 'maybe' is no value of 'header'"}));

} // namespace
