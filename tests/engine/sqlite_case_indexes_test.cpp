// Files whose indexes another program built in the order of SQLite's own
// letter case (NOCASE, lower(), upper()): their connection keeps SQLite's own
// rules for these, so lookups through the index find every row and writes
// keep it consistent for other programs; LIKE stays Unicode-aware, which is
// safe as SQLite uses no index for a LIKE it does not implement itself.
// Folders without such an index get the Unicode-aware rules.

#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Texts that differ from each other under ASCII and under Unicode case
// folding alike, in mixed case, so the two orders of NOCASE differ.
const std::vector<std::string> words = {
    "Абакан", "БАРНАУЛ", "вологда", "Ёлки", "Казань", "КИРОВ", "липецк", "Москва", "НОВГОРОД", "омск",
    "Пермь", "РЯЗАНЬ", "самара", "Тверь", "УФА", "хабаровск", "Чита", "ЯРОСЛАВЛЬ", "якутск", "Öl",
    "Zürich", "apple", "ZEBRA"};

std::string insertWords()
{
    std::string sql;
    for (std::size_t i = 0; i < words.size(); ++i)
        sql += "INSERT INTO city(name, n) VALUES ('" + words[i] + "', " + std::to_string(i) + ");";
    return sql;
}

// An even n gets a 'ж' appended by the UPDATE of each case.
std::string updated(std::size_t i)
{
    return words[i] + (i % 2 == 0 ? "ж" : "");
}

struct IndexCase {
    const char* name;
    const char* schema;  // makes table city(name, n) and its index
    const char* lookup;  // finds one row by its name, given as ?
    bool keepsSqlites;   // whether the connection keeps SQLite's own lower, upper and NOCASE
    bool twoFiles;       // the table is in the second of two files
};

void PrintTo(const IndexCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string withName(std::string sql, const std::string& name)
{
    return sql.replace(sql.find('?'), 1, "'" + name + "'");
}

std::string integrityOf(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, &sqlite3_close);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(integrity_check, ';') FROM pragma_integrity_check",
                       -1, &s, nullptr);
    std::string result = sqlite3_step(s) == SQLITE_ROW
        ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return result;
}

class CaseIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(CaseIndex, LookupsFindEveryRowAndTheIndexStaysConsistent)
{
    const IndexCase& c = GetParam();
    TempDir dir;
    const auto file = dir / (c.twoFiles ? "Склад.db" : "data.db");
    if (c.twoFiles)
        makeDatabase(dir / "b.sqlite", "CREATE TABLE plain(x TEXT);");
    makeDatabase(file, std::string(c.schema) + insertWords());
    {
        auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
        const std::string city = c.twoFiles ? "\"Склад\".city" : "city";
        connection->prepare("UPDATE " + city + " SET name = name || 'ж' WHERE n % 2 = 0")->execute();
        std::string missed;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (scalar(*connection, withName(c.lookup, updated(i))) != "1")
                missed += updated(i) + " ";
        EXPECT_EQ(missed, "") << "rows the lookup through the index did not find";
        EXPECT_EQ(scalar(*connection, "SELECT group_concat(integrity_check) FROM " + std::string(c.twoFiles
                      ? "\"Склад\"." : "") + "pragma_integrity_check"), "ok");
        EXPECT_EQ(scalar(*connection, "SELECT lower('КАЗАНЬ') || upper('ёж') || ('Ёж' = 'ёЖ' COLLATE NOCASE)"),
                  c.keepsSqlites ? "КАЗАНЬёж0" : "казаньЁЖ1");
        EXPECT_EQ(scalar(*connection, "SELECT 'Казань' LIKE 'казань'"), "1") << "LIKE is always Unicode-aware";
    }
    EXPECT_EQ(integrityOf(file), "ok") << "as another program sees the file";
}

constexpr const char* byName = "SELECT count(*) FROM city WHERE name = ?";

INSTANTIATE_TEST_SUITE_P(
    Indexes, CaseIndex,
    testing::Values(
        IndexCase{"NocaseColumnIndex", "CREATE TABLE city(name TEXT COLLATE NOCASE, n);"
                                       "CREATE INDEX by_name ON city(name);", byName, true, false},
        IndexCase{"IndexColumnCollatedNocase", "CREATE TABLE city(name TEXT, n);"
                                               "CREATE INDEX by_name ON city(name COLLATE nocase);",
                  "SELECT count(*) FROM city WHERE name = ? COLLATE NOCASE", true, false},
        IndexCase{"UniqueNocaseColumn", "CREATE TABLE city(name TEXT COLLATE NOCASE UNIQUE, n);", byName,
                  true, false},
        IndexCase{"WithoutRowidKeyedOnNocase",
                  "CREATE TABLE city(name TEXT COLLATE NOCASE PRIMARY KEY, n) WITHOUT ROWID;", byName, true,
                  false},
        IndexCase{"LowerExpressionIndex", "CREATE TABLE city(name TEXT, n);"
                                          "CREATE INDEX by_lower ON city(LOWER (name));",
                  "SELECT count(*) FROM city WHERE lower(name) = lower(?)", true, false},
        IndexCase{"UpperExpressionIndex", "CREATE TABLE city(name TEXT, n);"
                                          "CREATE INDEX by_upper ON city(upper(name), n);",
                  "SELECT count(*) FROM city WHERE upper(name) = upper(?)", true, false},
        IndexCase{"NocaseIndexInSecondFile", "CREATE TABLE city(name TEXT COLLATE NOCASE, n);"
                                             "CREATE INDEX by_name ON city(name);",
                  "SELECT count(*) FROM \"Склад\".city WHERE name = ?", true, true},
        // No index ordered by letter case: the Unicode-aware rules apply.
        IndexCase{"BinaryIndexAndViewUsingLower", "CREATE TABLE city(name TEXT, n);"
                                                  "CREATE INDEX by_name ON city(name);"
                                                  "CREATE VIEW low AS SELECT lower(name) FROM city;",
                  byName, false, false},
        IndexCase{"NocaseColumnWithoutIndex", "CREATE TABLE city(name TEXT COLLATE NOCASE, n, lowered);"
                                              "CREATE INDEX by_n ON city(n, lowered);",
                  byName, false, true}),
    [](const testing::TestParamInfo<IndexCase>& info) { return info.param.name; });

// The details of the query plan of sql.
std::string planOf(engine::Connection& connection, const std::string& sql)
{
    auto cursor = connection.prepare("EXPLAIN QUERY PLAN " + sql)->open();
    engine::RowBatch batch(static_cast<int>(cursor->columns().size()));
    cursor->fetch(batch, 10);
    std::string plan;
    for (std::size_t row = 0; row < batch.rowCount(); ++row)
        plan += std::string(batch.value(row, 3).bytes) + ";";
    return plan;
}

std::string sqlitesOwnPlan(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, &sqlite3_close);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr);
    std::string plan;
    while (sqlite3_step(s) == SQLITE_ROW)
        plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + ";";
    sqlite3_finalize(s);
    return plan;
}

TEST(CaseIndexLike, UnicodeLikeUsesNoIndexAndFindsBeyondAscii)
{
    TempDir dir;
    const auto file = dir / "data.db";
    makeDatabase(file, "CREATE TABLE city(name TEXT COLLATE NOCASE, n);"
                       "CREATE INDEX by_name ON city(name);" + insertWords());
    const std::string like = "SELECT n FROM city WHERE name LIKE 'к%'";
    ASSERT_EQ(sqlitesOwnPlan(file, like).rfind("SEARCH city USING INDEX by_name", 0), 0)
        << "SQLite's own LIKE searches the index: " << sqlitesOwnPlan(file, like);
    auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(planOf(*connection, like), "SCAN city;");
    EXPECT_EQ(scalar(*connection, "SELECT group_concat(n) FROM (" + like + " ORDER BY n)"), "4,5")
        << "Казань and КИРОВ";
}

} // namespace
