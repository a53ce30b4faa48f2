// CREATE TABLE "x.csv" is read by SQLite's own grammar before any file is
// made, and a table file's name is the name of a file in the folder.
#include "filetesting.h"

#include "engine/error.h"

#include <gtest/gtest.h>

namespace {

// Table-driven tests of SQL that makes table files, run through connections to temporary folders.
// A RefusedCase pairs a statement with its whole error message, and its test runs the statement
// and then lists the folders. A PlaceCase pairs a statement with the offset that its failure must
// report from prepare. Two plain tests between them cover a name clash that arises after the
// connect, and the columns that a new file gets. Each test builds its own TempDir, so no case sees
// another's files.
struct RefusedCase {
    // Also the last part of the test's name, so it must be unique in the suite and free of spaces
    // and punctuation.
    const char* name;
    std::string sql;
    std::string error;
};

// GoogleTest prints a parameter with this operator, so a failure shows the case's name and not a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RefusedCase& c)
{
    return out << c.name;
}

class RefusedTableFile : public testing::TestWithParam<RefusedCase> {};

// The folder (inside a folder of its own, so that nothing can go beside it
// unseen) holds t.csv; each statement fails and leaves both folders as they were.
TEST_P(RefusedTableFile, MakesNoFileAnywhere)
{
    TempDir outer;
    std::filesystem::create_directory(outer / "data");
    std::filesystem::create_directory(outer / "data" / "sub");
    const TempDir& dir = outer;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the connection is made.
    std::ofstream(outer / "data" / "t.csv") << "id,name\n1,Ann\n";
    engine::Definition d = sqliteDefinition((outer / "data").string() + "/");
    auto connection = engine::connectSqlite(d);
    std::string sql = GetParam().sql;
    std::string error = GetParam().error;
    // OUTER stands for the temporary folder's path, which is known only at run time. Copies are
    // edited because GetParam() is const, and only the first OUTER in each text is replaced.
    for (std::string* text : {&sql, &error})
        if (const auto at = text->find("OUTER"); at != std::string::npos)
            text->replace(at, 5, dir.path().string());
    EXPECT_EQ(engineError([&] { run(*connection, sql); }), error);
    // Whole listings are compared, so a stray file shows wherever it lands: '../up.csv' would
    // appear here, beside data, and 'sub/b.csv' in the last listing.
    EXPECT_EQ(namesIn(outer.path()), (std::vector<std::string>{"data"}));
    EXPECT_EQ(namesIn(outer / "data"), (std::vector<std::string>{"sub", "t.csv"}));
    EXPECT_EQ(namesIn(outer / "data" / "sub"), std::vector<std::string>{});
}

// The end of the message for relative names that hold a '/'. The absolute path case spells out a
// different reason.
const std::string notInFolder = "it names a file in another folder; a table file's name is the name "
                                "of a file in the folder, without '/'";

// Messages that begin "cannot prepare the statement" carry SQLite's own error text. The long name
// is 252 letters plus the 4 of ".csv", so 256 bytes, one over the limit, and the message quotes
// its first 200 letters.
INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedTableFile,
    testing::Values(
        RefusedCase{"TrailingComma", "CREATE TABLE \"y.csv\" (id INTEGER, name TEXT,)",
                    "cannot prepare the statement: near \")\": syntax error"},
        RefusedCase{"DoubledComma", "CREATE TABLE \"y.csv\" (id INTEGER,, name TEXT)",
                    "cannot prepare the statement: near \",\": syntax error"},
        RefusedCase{"KeywordAlone", "CREATE TABLE \"y.csv\" (id INTEGER, name TEXT, primary)",
                    "cannot prepare the statement: near \")\": syntax error"},
        RefusedCase{"SelectOfNoTable", "CREATE TABLE \"y.csv\" AS SELECT * FROM missing",
                    "cannot prepare the statement: no such table: missing"},
        RefusedCase{"ParentFolder", "CREATE TABLE \"../up.csv\" (a)",
                    "cannot create table '../up.csv': " + notInFolder},
        RefusedCase{"AbsolutePath", "CREATE TABLE \"OUTER/abs.csv\" (a)",
                    "cannot create table 'OUTER/abs.csv': it is an "
                    "absolute path; a table file's name is the name of a file in the folder"},
        RefusedCase{"SubFolder", "CREATE TABLE \"sub/b.csv\" (a)",
                    "cannot create table 'sub/b.csv': " + notInFolder},
        RefusedCase{"ParentFolderAsSelect", "CREATE TABLE \"../up2.dbf\" AS SELECT * FROM t",
                    "cannot create table '../up2.dbf': " + notInFolder},
        RefusedCase{"ParentFolderAsModule", "CREATE VIRTUAL TABLE temp.\"../v.csv\" USING tarnwick_file(new, a)",
                    "cannot create table '../v.csv': " + notInFolder},
        RefusedCase{"InsertOutside", "INSERT INTO \"../up3.csv\" VALUES (1)",
                    "cannot prepare the statement: no such table: ../up3.csv"},
        RefusedCase{"LongerThanAFileName", "CREATE TABLE \"" + std::string(252, 'n') + ".csv\" (a)",
                    "cannot create table '" + std::string(200, 'n')
                        + "…': its name is 256 bytes long, and a file name holds at most 255"},
        RefusedCase{"SameNameInOtherCase", "CREATE TABLE \"T.CSV\" (a)",
                    "cannot prepare the statement: table \"T.CSV\" already exists"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(TableFileStatement, MakesNoSecondFileOfANameThatDiffersOnlyInCase)
{
    TempDir dir;
    auto connection = connectFolder(dir);
    // Written before the connect, this file would test what SameNameInOtherCase already does,
    // where SQLite itself reports an existing table.
    dir.write("Cust.csv", "a\n1\n"); // by another program, after the connect
    EXPECT_EQ(engineError([&] { run(*connection, "CREATE TABLE \"cust.csv\" (a)"); }),
              "cannot create table 'cust.csv': the folder holds 'Cust.csv', whose name differs only "
              "in case, and SQL names do not tell such names apart; Tarnwick does not make a second "
              "file of that name");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Cust.csv"}));
}

TEST(TableFileStatement, TakesTheColumnsAsSqliteReadsThem)
{
    TempDir dir;
    auto connection = connectFolder(dir);
    // Mixes the quoting styles with types and constraints: the header line must hold the four bare
    // column names and nothing from CONSTRAINT or CHECK.
    run(*connection, "CREATE TABLE IF NOT EXISTS main.\"c.csv\" (\"a b\" INTEGER, [c] TEXT, `d`, "
                     "e VARCHAR(20) NOT NULL DEFAULT 'x', CONSTRAINT k PRIMARY KEY (e), CHECK (e <> ''));");
    EXPECT_EQ(fileBytes(dir.path() / "c.csv"), "a b,c,d,e\n");
    run(*connection, "CREATE TABLE \"d.dbf\" (n\tINTEGER  NOT NULL, [s] VARCHAR (20) , \"r\" REAL)");
    // The types are read back too: VARCHAR (20) returns as TEXT.
    EXPECT_EQ(rowsOf(*connection, "SELECT name, type FROM pragma_table_info('d.dbf')"),
              (Rows{{"n", "INTEGER"}, {"s", "TEXT"}, {"r", "REAL"}}));
}

struct PlaceCase {
    const char* name;
    std::string sql;
    std::size_t offset; // where the failure lies in the typed text
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c)
{
    return out << c.name;
}

class TableFileFailurePlace : public testing::TestWithParam<PlaceCase> {};

// A failure in the statement that makes a table file lies where it is in
// the text as typed, not in the statement SQLite is given instead.
TEST_P(TableFileFailurePlace, IsInTheTypedText)
{
    TempDir dir;
    dir.write("t.csv", "a\n1\n");
    auto connection = connectFolder(dir);
    try {
        // Only prepared, never run, so the failure has to come from prepare.
        connection->prepare(GetParam().sql);
        FAIL() << "no failure";
    } catch (const engine::Error& e) {
        EXPECT_EQ(e.statementOffset(), GetParam().offset) << e.what();
    }
}

// Offsets count from 0. In the first text the stray ')' is character 24; in the second, CR and LF
// count as one each, which puts it at 47; in the third, the comment and its space take 8, so the
// quoted name starts at 21.
INSTANTIATE_TEST_SUITE_P(
    Statements, TableFileFailurePlace,
    testing::Values(
        PlaceCase{"SyntaxInColumns", "CREATE TABLE \"y.csv\" (a,)", 24},
        PlaceCase{"SyntaxInSelect", "CREATE TABLE \"y.csv\" AS\r\nSELECT a FROM t WHERE )", 47},
        PlaceCase{"ExistingTableFile", "/* x */ CREATE TABLE \"t.csv\" AS SELECT 1", 21}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

} // namespace
