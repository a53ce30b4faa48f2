// Values of a table file that SQLite keeps past the row they came from
// (aggregates, groups, bare columns beside max(), sorting) must be the
// values of that row, whichever buffer of the reader held them.

#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

struct TableCase {
    const char* name;
    std::string fileName;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const TableCase& c)
{
    return out << c.name;
}

// The same four rows in each format: names quoted in the CSV files where
// they hold a comma or a quote, cities in Cyrillic (converted from the
// file's code page where it is not UTF-8).
std::string csvRows(const std::string& omsk)
{
    return "id,name,city\n1,\"Zoe, Jr\",Tver\n2,Ann," + omsk + "\n3,\"Mia \"\"M\"\"\",Tver\n4,Bob,"
        + omsk + "\n";
}

std::string dbaseRecord(const std::string& id, const std::string& name, const std::string& city)
{
    return " " + std::string(4 - id.size(), ' ') + id + name + std::string(10 - name.size(), ' ')
        + city + std::string(6 - city.size(), ' ');
}

std::string dbaseTable()
{
    const std::string omsk = "\x8E\xAC\xE1\xAA"; // CP866
    dbasetest::TableLayout layout;
    layout.fields = {{"ID", 'N', 4}, {"NAME", 'C', 10}, {"CITY", 'C', 6}};
    layout.records = {dbaseRecord("1", "Zoe, Jr", "Tver"), dbaseRecord("2", "Ann", omsk),
                    dbaseRecord("3", "Mia \"M\"", "Tver"), dbaseRecord("4", "Bob", omsk)};
    return dbasetest::tableBytes(layout);
}

const TableCase tables[] = {
    {"CsvUtf8", "t.csv", csvRows("Омск")},
    {"CsvCodePage", "t.csv", csvRows("\xCE\xEC\xF1\xEA")}, // CP1251
    {"Dbase", "t.dbf", dbaseTable()},
};

struct QueryCase {
    const char* name;
    std::string sql;
    Rows rows;
};

std::ostream& operator<<(std::ostream& out, const QueryCase& c)
{
    return out << c.name;
}

const QueryCase queries[] = {
    {"MaxAndMinOfText", "SELECT max(name), min(name), max(city), min(city) FROM t",
     {{"Zoe, Jr", "Ann", "Омск", "Tver"}}},
    {"BareColumnBesideMax", "SELECT max(name), city FROM t", {{"Zoe, Jr", "Tver"}}},
    {"BareColumnBesideMin", "SELECT min(city), name FROM t", {{"Tver", "Zoe, Jr"}}},
    {"GroupBy",
     "SELECT city, max(name), min(name), count(*) FROM t GROUP BY city ORDER BY city",
     {{"Tver", "Zoe, Jr", "Mia \"M\"", "2"}, {"Омск", "Bob", "Ann", "2"}}},
    {"OrderBy", "SELECT name, city FROM t ORDER BY name DESC",
     {{"Zoe, Jr", "Tver"}, {"Mia \"M\"", "Tver"}, {"Bob", "Омск"}, {"Ann", "Омск"}}},
    {"Distinct", "SELECT DISTINCT city FROM t ORDER BY city", {{"Tver"}, {"Омск"}}},
    {"GroupConcat", "SELECT group_concat(name || '/' || city, '|') FROM t",
     {{"Zoe, Jr/Tver|Ann/Омск|Mia \"M\"/Tver|Bob/Омск"}}},
    {"ScalarSubquery",
     "SELECT (SELECT max(name) FROM t), (SELECT min(city) FROM t WHERE name < 'C')",
     {{"Zoe, Jr", "Омск"}}},
};

class FileValuesKept : public testing::TestWithParam<std::tuple<TableCase, QueryCase>> {};

TEST_P(FileValuesKept, AreThoseOfTheirRow)
{
    const auto& [table, query] = GetParam();
    TempDir dir;
    dir.write(table.fileName, table.bytes);
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, query.sql), query.rows);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileValuesKept,
                         testing::Combine(testing::ValuesIn(tables), testing::ValuesIn(queries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + std::get<1>(info.param).name;
                         });

} // namespace

// A text is copied and checked for NUL bytes a word at a time where it is
// short: NULs at the edges of those words keep the text whole.
class FileTextWithNul : public testing::TestWithParam<std::size_t> {};

TEST_P(FileTextWithNul, KeepsEveryByte)
{
    const std::size_t length = GetParam();
    std::vector<std::string> texts{std::string(length, 'a')};
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'a');
        text[at] = '\0';
        texts.push_back(text);
    }
    std::string csv = "n,text\n";
    Rows expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        csv += std::to_string(i) + "," + texts[i] + "\n";
        expected.push_back({texts[i], std::to_string(length)});
    }
    TempDir dir;
    dir.write("t.csv", csv);
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT text, length(CAST(text AS BLOB)) FROM t ORDER BY n"),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileTextWithNul,
                         testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 40));
