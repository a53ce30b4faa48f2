// The type a CSV column declares (PRAGMA table_info) is the one its sample
// shows, and a statement's answer over the file is the one an ordinary
// SQLite table of those declared types, holding the values the file gives,
// answers.

#include "filetesting.h"

#include <gtest/gtest.h>

namespace {

struct TypesCase {
    const char* name;
    std::string csv;
    std::vector<std::string> types; // of each column, in order
};

std::ostream& operator<<(std::ostream& out, const TypesCase& c)
{
    return out << c.name;
}

class CsvColumnTypes : public testing::TestWithParam<TypesCase> {};

TEST_P(CsvColumnTypes, TableInfoGivesTheTypeTheSampleShows)
{
    TempDir dir;
    dir.write("t.csv", GetParam().csv);
    auto connection = connectFolder(dir);
    std::vector<std::string> types;
    for (const auto& row : rowsOf(*connection, "SELECT type FROM pragma_table_info('t')"))
        types.push_back(row.at(0));
    EXPECT_EQ(types, GetParam().types);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CsvColumnTypes,
    testing::Values(
        TypesCase{"Integers", "n\n1\n-2\n30\n", {"INTEGER"}},
        TypesCase{"IntegersAndReals", "x\n1.5\n2\n-0.25\n", {"REAL"}},
        TypesCase{"QuotedNumbers", "\"n\",\"x\"\n\"1\",\"2.5\"\n\"2\",\"3\"\n", {"INTEGER", "REAL"}},
        TypesCase{"DecimalComma", "a;b\n1,5;x\n2,25;y\n", {"REAL", "TEXT"}},
        TypesCase{"Texts", "s\nabc\ndef\n", {"TEXT"}},
        TypesCase{"TextsThatSqliteReadsAsNumbers", "s\n1e3\n-0\n", {"TEXT"}},
        TypesCase{"Codes", "c\n007\n5\n", {"TEXT"}},
        TypesCase{"Dates", "d\n2024-01-31\n2024-02-29\n", {"TEXT"}},
        TypesCase{"NumbersAndTexts", "m\n5\nabc\n", {"NUMERIC"}},
        TypesCase{"EmptyFieldsTakeNoPart", "n,s\n1,\n,x\n", {"INTEGER", "TEXT"}},
        TypesCase{"NoValues", "a,e\n1,\n2,\"\"\n", {"INTEGER", "NUMERIC"}},
        TypesCase{"HeaderOnly", "a,b\n", {"NUMERIC", "NUMERIC"}}),
    [](const testing::TestParamInfo<TypesCase>& info) { return std::string(info.param.name); });

// A column of file t.csv and a text label k, a WHERE clause on it (`w` is
// an ordinary table of one TEXT column v: '12', '5' and 'abc'), and the
// labels it keeps.
struct AnswerCase {
    const char* name;
    std::string csv;
    std::string where;
    Rows labels;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c)
{
    return out << c.name;
}

class CsvColumnAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(CsvColumnAnswers, AreThoseOfAnOrdinaryTableOfTheDeclaredTypes)
{
    const AnswerCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", c.csv);
    auto connection = connectFolder(dir);
    std::string columns;
    for (const auto& row : rowsOf(*connection, "SELECT name, type FROM pragma_table_info('t')"))
        columns += (columns.empty() ? "" : ", ") + row.at(0) + " " + row.at(1);
    run(*connection, "CREATE TEMP TABLE o(" + columns + ")");
    run(*connection, "INSERT INTO o SELECT * FROM t");
    run(*connection, "CREATE TEMP TABLE w(v TEXT)");
    run(*connection, "INSERT INTO w VALUES ('12'), ('5'), ('abc')");
    for (const char* table : {"t", "o"})
        EXPECT_EQ(rowsOf(*connection, "SELECT k FROM " + std::string(table) + " WHERE " + c.where + " ORDER BY k"),
                  c.labels)
            << table;
}

const std::string integers = "n,k\n1,a\n5,b\n12,c\n";
const std::string reals = "x,k\n1.5,a\n2,b\n10.25,c\n";
const std::string texts = "s,k\nabc,a\n5x,b\n#1,c\n1e3,d\n";
const std::string codes = "c,k\n05,a\n5,b\n007,c\n";
const std::string mixed = "m,k\n5,a\nabc,b\n12,c\n";

INSTANTIATE_TEST_SUITE_P(
    Comparisons, CsvColumnAnswers,
    testing::Values(
        AnswerCase{"IntegerWithAText", integers, "n = '12'", {{"c"}}},
        AnswerCase{"IntegerWithAReal", integers, "n = 5.0", {{"b"}}},
        AnswerCase{"IntegerRangeOfTexts", integers, "n > '5'", {{"c"}}},
        AnswerCase{"IntegerInAList", integers, "n IN ('5', 12)", {{"b"}, {"c"}}},
        AnswerCase{"IntegerInATextColumn", integers, "n IN (SELECT v FROM w)", {{"b"}, {"c"}}},
        AnswerCase{"IntegerJoinedToText", integers, "EXISTS (SELECT 1 FROM w WHERE v = n)", {{"b"}, {"c"}}},
        AnswerCase{"RealWithAText", reals, "x = '2'", {{"b"}}},
        AnswerCase{"RealRange", reals, "x BETWEEN '1.75' AND 11", {{"b"}, {"c"}}},
        AnswerCase{"TextEquality", texts, "s = 'abc'", {{"a"}}},
        // Compared as texts, as an ordinary TEXT column compares them; while
        // the column was NUMERIC, every text was greater than any number.
        AnswerCase{"TextWithANumber", texts, "s < 5", {{"c"}, {"d"}}},
        AnswerCase{"TextThatSqliteReadsAsANumber", texts, "s = 1000", {}},
        AnswerCase{"TextInATextColumn", texts, "s IN (SELECT v FROM w)", {{"a"}}},
        AnswerCase{"CodeWithANumber", codes, "c = 5", {{"b"}}},
        AnswerCase{"CodeWithAText", codes, "c = '05'", {{"a"}}},
        AnswerCase{"CodeRange", codes, "c < 6", {{"a"}, {"b"}, {"c"}}},
        AnswerCase{"MixedWithAText", mixed, "m = '12'", {{"c"}}},
        AnswerCase{"MixedRange", mixed, "m > 6", {{"b"}, {"c"}}},
        AnswerCase{"MixedInATextColumn", mixed, "m IN (SELECT v FROM w)", {{"a"}, {"b"}, {"c"}}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A copy made by CREATE TABLE ... AS takes the declared types: a REAL
// column holds reals, as a copy of an ordinary REAL column does.
TEST(CsvColumnTypes, ACopyTakesTheDeclaredTypes)
{
    TempDir dir;
    dir.write("t.csv", "n,x,s,m\n1,1.5,abc,5\n2,2,12x,abc\n");
    auto connection = connectFolder(dir);
    run(*connection, "CREATE TEMP TABLE c AS SELECT * FROM t");
    EXPECT_EQ(rowsOf(*connection, "SELECT type FROM pragma_table_info('c')"),
              (Rows{{"INT"}, {"REAL"}, {"TEXT"}, {"NUM"}}));
    EXPECT_EQ(rowsOf(*connection, "SELECT typeof(n), typeof(x), typeof(s), typeof(m) FROM c"),
              (Rows{{"integer", "real", "text", "integer"}, {"integer", "real", "text", "text"}}));
}

} // namespace
