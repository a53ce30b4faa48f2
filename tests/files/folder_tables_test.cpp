#include "filetesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A folder's files, by name and bytes, and SQLite files by name and SQL.
struct Folder {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> databases;
};

void make(const TempDir& dir, const Folder& folder)
{
    for (const auto& [name, bytes] : folder.files)
        dir.write(name, bytes);
    for (const auto& [name, sql] : folder.databases)
        makeDatabase(dir.path() / name, sql);
}

struct QueryCase {
    const char* name;
    Folder folder;
    std::string sql;
    Rows rows;
    std::string error = {}; // the message the statement fails with, if it fails
};

std::ostream& operator<<(std::ostream& out, const QueryCase& c)
{
    return out << c.name;
}

class FolderQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(FolderQuery, FindsTablesByTheirNames)
{
    const QueryCase& c = GetParam();
    TempDir dir;
    make(dir, c.folder);
    auto connection = connectFolder(dir);
    if (!c.error.empty()) {
        EXPECT_EQ(engineError([&] { rowsOf(*connection, c.sql); }), c.error);
        return;
    }
    EXPECT_EQ(rowsOf(*connection, c.sql), c.rows);
}

const std::string customers = "id,name\n1,Ann\n2,Bob\n";
// An SQLite table named as a table file is.
const std::string sqliteOrders = "CREATE TABLE \"orders.csv\"(n); INSERT INTO \"orders.csv\" VALUES ('sqlite');";
// A column of numbers, a text, an empty field and an integer beyond 2^53.
const std::string ranged = "a,b\n5,p\nabc,q\n,r\n2.5,s\n9007199254740993,u\n-7,v\n10,w\n";

INSTANTIATE_TEST_SUITE_P(
    Names, FolderQuery,
    testing::Values(
        QueryCase{"ByStem", {{{"customers.csv", customers}}, {}}, "SELECT name FROM customers",
                  {{"Ann"}, {"Bob"}}},
        QueryCase{"ByQuotedFileName", {{{"customers.csv", customers}}, {}},
                  "SELECT id FROM \"customers.csv\"", {{"1"}, {"2"}}},
        QueryCase{"InAnyCase", {{{"Customers.CSV", customers}}, {}},
                  "SELECT count(*) FROM CUSTOMERS JOIN \"customers.csv\" USING (id)", {{"2"}}},
        QueryCase{"TsvAndTab", {{{"a.tsv", "x\ty\n1\t2\n"}, {"b.TAB", "z\n3\n"}}, {}},
                  "SELECT x, y, z FROM a, b", {{"1", "2", "3"}}},
        QueryCase{"SharedStemHasOnlyFileNames",
                  {{{"orders.csv", "n\n1\n"}, {"orders.tsv", "n\n2\n"}}, {}},
                  "SELECT * FROM \"orders.csv\" UNION ALL SELECT * FROM \"orders.tsv\"",
                  {{"1"}, {"2"}}},
        QueryCase{"SharedStemNamesBothFiles",
                  {{{"orders.csv", "n\n1\n"}, {"orders.tsv", "n\n2\n"}}, {}},
                  "SELECT n FROM orders", {},
                  "cannot prepare the statement: table 'orders' is in both 'orders.csv' and "
                  "'orders.tsv'; write the name with its file: \"orders.csv\" or \"orders.tsv\""},
        QueryCase{"StemOfAnSqliteTableAndAFileNamesBoth",
                  {{{"customers.csv", customers}},
                   {{"shop.db", "CREATE TABLE customers(id, name); INSERT INTO customers "
                                "VALUES (9, 'Zed');"}}},
                  "SELECT name FROM customers", {},
                  "cannot prepare the statement: table 'customers' is in both 'shop.db' and "
                  "'customers.csv'; write the name with its file: main.customers or \"customers.csv\""},
        QueryCase{"SqliteTableSharingAStemIsReachedWithItsFile",
                  {{{"customers.csv", customers}},
                   {{"shop.db", "CREATE TABLE customers(id, name); INSERT INTO customers "
                                "VALUES (9, 'Zed');"}}},
                  "SELECT name FROM main.customers UNION ALL SELECT name FROM \"customers.csv\"",
                  {{"Zed"}, {"Ann"}, {"Bob"}}},
        QueryCase{"FileNameOfAnSqliteTableNamesBoth", {{{"orders.csv", "n\nfile\n"}}, {{"shop.db", sqliteOrders}}},
                  "SELECT n FROM \"ORDERS.csv\"", {},
                  "cannot prepare the statement: table 'orders.csv' is in both 'shop.db' and 'orders.csv'; "
                  "name the one meant: main.\"orders.csv\" or orders"},
        QueryCase{"WriteToAFileNameOfAnSqliteTableIsRefused",
                  {{{"orders.csv", "n\nfile\n"}}, {{"shop.db", sqliteOrders}}},
                  "INSERT INTO \"orders.csv\" VALUES ('x')", {},
                  "cannot prepare the statement: table 'orders.csv' is in both 'shop.db' and 'orders.csv'; "
                  "name the one meant: main.\"orders.csv\" or orders"},
        QueryCase{"SqliteTableNamedLikeAFileAndTheFileByItsStem",
                  {{{"orders.csv", "n\nfile\n"}}, {{"shop.db", sqliteOrders}}},
                  "SELECT n FROM main.\"orders.csv\" UNION ALL SELECT n FROM orders", {{"sqlite"}, {"file"}}},
        QueryCase{"FileNameOfAnSqliteTableWithoutAStemOfItsOwn",
                  {{{"orders.csv", "n\nfile\n"}, {"orders.tsv", "n\ntsv\n"}}, {{"shop.db", sqliteOrders}}},
                  "SELECT n FROM \"orders.csv\"", {},
                  "cannot prepare the statement: table 'orders.csv' is in both 'shop.db' and 'orders.csv'; "
                  "name the one meant: main.\"orders.csv\", or rename 'orders.csv' to use it"},
        QueryCase{"FileNameOfTablesOfTwoSqliteFiles",
                  {{{"orders.csv", "n\nfile\n"}}, {{"a.db", sqliteOrders}, {"b.db", sqliteOrders}}},
                  "SELECT n FROM \"orders.csv\"", {},
                  "cannot prepare the statement: table 'orders.csv' is in 'a.db', 'b.db' and 'orders.csv'; "
                  "name the one meant: a.\"orders.csv\", b.\"orders.csv\" or orders"},
        QueryCase{"SqliteTableOfOneOfSeveralFilesSharingAStem",
                  {{{"t.csv", "a\nfile\n"}},
                   {{"one.db", "CREATE TABLE u(a);"},
                    {"two.db", "CREATE TABLE t(a); INSERT INTO t VALUES ('sqlite');"}}},
                  "SELECT a FROM two.t UNION ALL SELECT a FROM \"t.csv\"", {{"sqlite"}, {"file"}}},
        QueryCase{"JoinWithSqliteTable",
                  {{{"customers.csv", customers}},
                   {{"shop.db", "CREATE TABLE orders(customer INTEGER, total REAL); INSERT INTO "
                                "orders VALUES (2, 10.5), (1, 3.0), (2, 1.5);"}}},
                  "SELECT c.name, sum(o.total) FROM customers c JOIN orders o ON o.customer = "
                  "c.id GROUP BY c.name ORDER BY c.name",
                  {{"Ann", "3.000000"}, {"Bob", "12.000000"}}},
        QueryCase{"UnreadableFileFailsWhenUsed",
                  {{{"customers.csv", "a,b\n1,2\n1,\x98\n"}, {"good.csv", "a\n1\n"}}, {}},
                  "SELECT * FROM customers", {},
                  "cannot read the result: cannot read table 'customers.csv': line 3, column 'b' "
                  "holds a byte that code page CP1251 does not define"},
        QueryCase{"EmptyFileFailsWhenUsed", {{{"empty.csv", ""}}, {}}, "SELECT * FROM empty", {},
                  "cannot prepare the statement: cannot read table 'empty.csv': the file is "
                  "empty, so it holds no table"},
        QueryCase{"OtherTablesOfAFolderWithAnUnreadableOne",
                  {{{"empty.csv", ""}, {"good.csv", "a\n1\n"}}, {}}, "SELECT a FROM good",
                  {{"1"}}},
        QueryCase{"EqualityOnText", {{{"t.csv", "a,b\n1,x\n2,y\n1,z\n"}}, {}},
                  "SELECT b FROM t WHERE a = '1'", {{"x"}, {"z"}}},
        QueryCase{"EqualityWithANumberComparesAsText", {{{"t.csv", "a,b\n1,x\n2,y\n"}}, {}},
                  "SELECT b FROM t WHERE a = 2", {{"y"}}},
        QueryCase{"EqualityInAnotherCollation", {{{"t.csv", "a,b\nX,1\nx,2\n"}}, {}},
                  "SELECT b FROM t WHERE a = 'x' COLLATE NOCASE", {{"1"}, {"2"}}},
        QueryCase{"EqualityInAJoin",
                  {{{"a.csv", "k,v\n1,one\n2,two\n"}, {"b.csv", "k\n2\n1\n2\n"}}, {}},
                  "SELECT a.v FROM b JOIN a ON a.k = b.k", {{"two"}, {"one"}, {"two"}}},
        QueryCase{"StemsThatSqlitesOwnModulesHave",
                  {{{"rtree.csv", "a\n1\n"}, {"json_each.csv", "b\n2\n"}}, {}},
                  "SELECT a, b FROM rtree, json_each", {{"1", "2"}}},
        QueryCase{"FileNameAndStemInOneStatement", {{{"t.csv", "a\n1\n"}}, {}},
                  "SELECT t.a, \"t.csv\".a FROM t, \"t.csv\"", {{"1", "1"}}},
        QueryCase{"RangeOnNumbersKeepsTexts", {{{"t.csv", ranged}}, {}}, "SELECT b FROM t WHERE a > 3",
                  {{"p"}, {"q"}, {"u"}, {"w"}}},
        QueryCase{"RangeWithATextBound", {{{"t.csv", ranged}}, {}}, "SELECT b FROM t WHERE a >= '5'",
                  {{"p"}, {"q"}, {"u"}, {"w"}}},
        QueryCase{"RangeBetweenReals", {{{"t.csv", ranged}}, {}},
                  "SELECT b FROM t WHERE a BETWEEN -1.5 AND 2.5", {{"s"}}},
        QueryCase{"RangeBeyondWhatADoubleHolds", {{{"t.csv", ranged}}, {}},
                  "SELECT b FROM t WHERE a > 9007199254740992", {{"q"}, {"u"}}},
        QueryCase{"TwoBoundsOfOneColumn", {{{"t.csv", ranged}}, {}},
                  "SELECT b FROM t WHERE a <= 10 AND a > 2.5", {{"p"}, {"w"}}},
        QueryCase{"RangeOnATextColumnIsSqlites", {{{"t.csv", "a,b\n007,x\n10,y\n"}}, {}},
                  "SELECT b FROM t WHERE a < 8", {{"x"}, {"y"}}}, // compared as texts
        QueryCase{"TableInfoFunctionOfAFileNoStatementUsedYet", {{{"customers.csv", customers}}, {}},
                  "SELECT name, type FROM pragma_table_info('customers')", {{"id", "INTEGER"}, {"name", "TEXT"}}},
        QueryCase{"NoFunctionOfTheFolderIsOffered", {{{"t.csv", "a\n1\n"}}, {}},
                  "SELECT tarnwick_file_tables('t')", {},
                  "cannot prepare the statement: no such function: tarnwick_file_tables"},
        QueryCase{"DbFileThatIsNoSqliteDatabase",
                  {{{"orders.db", std::string(600, 'x')}, {"good.csv", "a\n1\n"}}, {}},
                  "SELECT * FROM orders", {},
                  "cannot prepare the statement: cannot read table 'orders.db': file is not a "
                  "database, nor a table of a format that Tarnwick reads"}));

// A folder of CSV files, each holding one column n whose one value is the
// file's own name, so that a query tells which file a name reaches.
struct NamesCase {
    const char* name;
    std::vector<std::string> files;
    // What the folder's list gives each file: its names, joined by blanks,
    // or its problem.
    std::vector<std::string> listed;
    // Statements of one value each, with the file name they must answer
    // (or the message they must fail with).
    std::vector<std::pair<std::string, std::string>> queries;
};

std::ostream& operator<<(std::ostream& out, const NamesCase& c)
{
    return out << c.name;
}

class FolderNames : public testing::TestWithParam<NamesCase> {};

TEST_P(FolderNames, EveryListedNameReachesItsFile)
{
    const NamesCase& c = GetParam();
    TempDir dir;
    for (const std::string& file : c.files) {
        std::string quoted = "\"";
        for (char ch : file)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        dir.write(file, "n\n" + quoted + "\"\n");
    }
    auto connection = connectFolder(dir);
    ASSERT_TRUE(connection->listsTables());
    std::vector<std::string> listed;
    for (const engine::ListedTable& t : connection->tables()) {
        std::string names;
        for (const std::string& name : t.names) {
            names += (names.empty() ? "" : " ") + name;
            EXPECT_EQ(rowsOf(*connection, "SELECT n FROM " + name), (Rows{{t.file}})) << name;
        }
        listed.push_back(t.problem.empty() ? t.file + ": " + names : t.file + ": " + t.problem);
    }
    EXPECT_EQ(listed, c.listed);
    for (const auto& [sql, answer] : c.queries) {
        const std::string failure = engineError([&] { rowsOf(*connection, sql); });
        if (failure.empty())
            EXPECT_EQ(rowsOf(*connection, sql), (Rows{{answer}})) << sql;
        else
            EXPECT_EQ(failure, answer) << sql;
    }
}

const std::string inCase = "'Cust.csv' and 'cust.csv' are files whose names differ only in case, "
                           "which SQL names do not tell apart; rename one of them to use it";

INSTANTIATE_TEST_SUITE_P(
    Files, FolderNames,
    testing::Values(
        NamesCase{"PlainName", {"customers.csv"}, {"customers.csv: \"customers.csv\" customers"}, {}},
        NamesCase{"SqlitePrefix",
                  {"sqlite_x.csv"},
                  {"sqlite_x.csv: \"sqlite_x.csv\""},
                  {{"SELECT n FROM sqlite_x", "cannot prepare the statement: no such table: sqlite_x"}}},
        NamesCase{"SqlitesOwnTableName",
                  {"SQLITE_master.csv"},
                  {"SQLITE_master.csv: \"SQLITE_master.csv\""},
                  {{"SELECT count(*) FROM \"sqlite_MASTER.CSV\"", "1"}}},
        NamesCase{"Dots", {"a.b.c.csv"}, {"a.b.c.csv: \"a.b.c.csv\" \"a.b.c\""}, {}},
        NamesCase{"Quotes", {"it\"s 'q'.csv"}, {"it\"s 'q'.csv: \"it\"\"s 'q'.csv\" \"it\"\"s 'q'\""}, {}},
        NamesCase{"Brackets", {"[x].tsv"}, {"[x].tsv: \"[x].tsv\" \"[x]\""}, {{"SELECT n FROM `[x]`", "[x].tsv"}}},
        NamesCase{"Cyrillic", {"Итоги.csv"}, {"Итоги.csv: \"Итоги.csv\" \"Итоги\""},
                  {{"SELECT n FROM \"Итоги\"", "Итоги.csv"}}},
        NamesCase{"Keyword", {"order.csv"}, {"order.csv: \"order.csv\" \"order\""}, {}},
        NamesCase{"FileNameThatIsAnothersStem",
                  {"a.csv", "a.csv.csv"},
                  {"a.csv: \"a.csv\" a", "a.csv.csv: \"a.csv.csv\""},
                  {{"SELECT n FROM \"A.CSV\"", "a.csv"}}},
        NamesCase{"StemOfTwoFiles",
                  {"b.csv", "b.tsv"},
                  {"b.csv: \"b.csv\"", "b.tsv: \"b.tsv\""},
                  {{"SELECT n FROM b", "cannot prepare the statement: table 'b' is in both 'b.csv' "
                                       "and 'b.tsv'; write the name with its file: \"b.csv\" or \"b.tsv\""},
                   {"INSERT INTO b VALUES ('x')",
                    "cannot prepare the statement: table 'b' is in both 'b.csv' and 'b.tsv'; write the "
                    "name with its file: \"b.csv\" or \"b.tsv\""}}},
        NamesCase{"NamesThatDifferOnlyInCase",
                  {"Cust.csv", "cust.csv", "other.csv"},
                  {"Cust.csv: " + inCase, "cust.csv: " + inCase, "other.csv: \"other.csv\" other"},
                  {{"SELECT n FROM \"cust.csv\"", "cannot prepare the statement: " + inCase},
                   {"SELECT n FROM cust", "cannot prepare the statement: " + inCase}}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.name); });

TEST(FolderTables, ListShowsTablesMadeSinceTheConnect)
{
    TempDir dir;
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE orders(id); CREATE TABLE notes(id);");
    dir.write("orders.csv", "n\n1\n");
    auto c = connectFolder(dir);
    run(*c, "CREATE TABLE \"new.csv\" (a INTEGER)");
    std::vector<std::string> listed;
    for (const engine::ListedTable& t : c->tables())
        listed.push_back(engine::shownName(t) + " " + t.file);
    EXPECT_EQ(listed, (std::vector<std::string>{"notes shop.db", "main.orders shop.db",
                                                "\"orders.csv\" orders.csv", "\"new.csv\" new.csv"}));
}

// The folder's list (which completion reads too) names an SQLite table
// that has a file's name with its database file, and the file by its stem,
// or tells why no name reaches it.
TEST(FolderTables, ListNamesAFileAndAnSqliteTableOfOneNameApart)
{
    TempDir dir;
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE \"orders.csv\"(n); CREATE TABLE \"items.csv\"(n);");
    dir.write("orders.csv", "n\n1\n");
    dir.write("items.csv", "n\n2\n");
    dir.write("items.tsv", "n\n3\n");
    auto c = connectFolder(dir);
    std::vector<std::string> listed;
    for (const engine::ListedTable& t : c->tables())
        listed.push_back(engine::shownName(t) + " " + t.file + (t.problem.empty() ? "" : ": " + t.problem));
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "main.\"items.csv\" shop.db", "main.\"orders.csv\" shop.db",
                          "\"items.csv\" items.csv: table 'items.csv' is in both 'shop.db' and 'items.csv'; name "
                          "the one meant: main.\"items.csv\", or rename 'items.csv' to use it",
                          "\"items.tsv\" items.tsv", "orders orders.csv"}));
}

TEST(FolderTables, TenSqliteFilesAndTableFilesOpenTogether)
{
    TempDir dir;
    for (int i = 0; i < 10; ++i)
        makeDatabase(dir.path() / ("part" + std::to_string(i) + ".db"),
                     "CREATE TABLE t" + std::to_string(i) + "(a); INSERT INTO t" + std::to_string(i)
                         + " VALUES (" + std::to_string(i) + ");");
    dir.write("extra.csv", "a\n10\n");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT (SELECT a FROM t0) + (SELECT a FROM t9) + (SELECT a FROM extra)"),
              (Rows{{"19"}}));
}

TEST(FolderTables, NoSqliteFileChangesByTheirPresence)
{
    TempDir dir;
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE orders(customer, total);");
    dir.write("customers.csv", customers);
    const std::string before = fileBytes(dir.path() / "shop.db");
    {
        auto c = connectFolder(dir);
        rowsOf(*c, "SELECT * FROM customers JOIN orders ON customer = id");
        run(*c, "INSERT INTO customers VALUES ('3', 'Cy')");
    }
    EXPECT_EQ(fileBytes(dir.path() / "shop.db"), before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"customers.csv", "shop.db"}));
}

// The connection reads no file: a table's columns are those of its file
// when a statement first uses it.
TEST(FolderTables, AFileIsReadWhenAStatementFirstUsesIt)
{
    TempDir dir;
    dir.write("t.csv", "a\n1\n");
    dir.write("u.csv", "x\n5\n");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT x FROM u"), (Rows{{"5"}}));
    dir.write("t.csv", "a,b\n1,2\n");
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM t"), (Rows{{"1", "2"}}));
}

// IF NOT EXISTS on the name of a table file of the folder makes no file and
// leaves the table as it is.
// A file another program gave other columns fails each statement that reads
// it, not only the first: SQLite still knows the table by its old columns.
TEST(FolderTables, AFileGivenOtherColumnsFailsUntilTheDatabaseIsOpenedAgain)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "id,name\n1,Ann\n");
    auto c = connectFolder(dir);
    ASSERT_EQ(rowsOf(*c, "SELECT * FROM t"), (Rows{{"1", "Ann"}}));
    std::ofstream(path, std::ios::binary) << "id,name,city\n1,Ann,Tver\n";
    const std::string failure = "cannot run the statement: cannot read table 't.csv': another program changed "
                                "it to 3 columns from 2; open the database again";
    for (const char* sql : {"SELECT * FROM t", "SELECT name FROM t", "SELECT count(*) FROM t WHERE 1"})
        EXPECT_EQ(engineError([&] { rowsOf(*c, sql); }), failure) << sql;
    EXPECT_EQ(rowsOf(*connectFolder(dir), "SELECT * FROM t"), (Rows{{"1", "Ann", "Tver"}}));
}

TEST(FolderTables, CreateIfNotExistsOfAFileTableMakesNothing)
{
    TempDir dir;
    dir.write("t.csv", "a\n1\n");
    auto c = connectFolder(dir);
    run(*c, "CREATE TABLE IF NOT EXISTS \"T.csv\" (x TEXT)");
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM \"T.csv\""), (Rows{{"1"}}));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.csv"}));
}

// The rows of sql, sorted.
Rows sortedRowsOf(engine::Connection& c, const std::string& sql)
{
    Rows rows = rowsOf(c, sql);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// PRAGMA table_list names each table file once, under the name the
// folder's list shows, whether a statement used it or not, and keeps
// SQLite's own tables; the temp tables made for the file's names and for a
// shared name are no rows of their own.
TEST(FolderTables, TableListNamesEachTableOnce)
{
    TempDir dir;
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE orders(id, total); CREATE VIEW v AS SELECT 1 AS one;");
    dir.write("customers.csv", customers);
    dir.write("b.csv", "n\n1\n");
    dir.write("b.tsv", "n\n2\n");
    dir.write("empty.csv", "");
    auto c = connectFolder(dir);
    const Rows sqlite = {{"main", "orders", "table", "2", "0", "0"},
                         {"main", "sqlite_schema", "table", "5", "0", "0"},
                         {"main", "v", "view", "1", "0", "0"},
                         {"temp", "sqlite_temp_schema", "table", "5", "0", "0"}};
    Rows all = sqlite;
    for (const Rows::value_type& row : Rows{{"temp", "b.csv", "virtual", "1", "0", "0"},
                                            {"temp", "b.tsv", "virtual", "1", "0", "0"},
                                            {"temp", "customers", "virtual", "2", "0", "0"},
                                            {"temp", "empty", "virtual", "1", "0", "0"}})
        all.push_back(row);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sortedRowsOf(*c, "PRAGMA table_list"), all) << "before any statement used a file";
    rowsOf(*c, "SELECT * FROM customers JOIN \"customers.csv\" USING (id)");
    EXPECT_EQ(engineError([&] { rowsOf(*c, "SELECT * FROM b"); }).empty(), false);
    EXPECT_EQ(sortedRowsOf(*c, "PRAGMA table_list"), all) << "after statements made the tables";
    EXPECT_EQ(sortedRowsOf(*c, "SELECT * FROM pragma_table_list"), all);
    EXPECT_EQ(rowsOf(*c, "PRAGMA table_list(\"CUSTOMERS.csv\")"), (Rows{{"temp", "customers", "virtual", "2", "0", "0"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT name, ncol FROM pragma_table_list('customers')"), (Rows{{"customers", "2"}}));
    EXPECT_EQ(sortedRowsOf(*c, "PRAGMA main.table_list"), (Rows(sqlite.begin(), sqlite.end() - 1)));
    EXPECT_EQ(rowsOf(*c, "PRAGMA table_list(nosuch)"), Rows{});

    run(*c, "CREATE TABLE \"new.csv\" (a, b, c)");
    EXPECT_EQ(rowsOf(*c, "SELECT name, ncol FROM pragma_table_list WHERE name LIKE 'new%'"), (Rows{{"new.csv", "3"}}));
}

struct CodePageCase {
    const char* name;
    std::string codePage;
    Rows rows;
    std::string error = {};
};

std::ostream& operator<<(std::ostream& out, const CodePageCase& c)
{
    return out << c.name;
}

class FolderCodePage : public testing::TestWithParam<CodePageCase> {};

TEST_P(FolderCodePage, ReadsTextThatIsNotUtf8InTheDefinitionsCodePage)
{
    const CodePageCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", "a\n\xcf\xf0\xe8\n"); // "При" in CP1251, "╧Ёш" in CP866
    if (!c.error.empty()) {
        EXPECT_EQ(engineError([&] { connectFolder(dir, c.codePage); }), c.error);
        return;
    }
    auto connection = connectFolder(dir, c.codePage);
    EXPECT_EQ(rowsOf(*connection, "SELECT a FROM t"), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, FolderCodePage,
    testing::Values(CodePageCase{"DefaultIsCp1251", "", {{"При"}}},
                    CodePageCase{"Cp866", "CP866", {{"╧Ёш"}}},
                    CodePageCase{"Unknown", "KOI9", {},
                                 "cannot open database 'DATA1': its CODE PAGE: unknown code page "
                                 "'KOI9'"}));

} // namespace
