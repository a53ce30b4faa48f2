#include "filetesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

struct WriteCase {
    const char* name;
    const char* fileName;
    std::string before;
    std::string sql;
    std::string after;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c)
{
    return out << c.name;
}

class CsvWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(CsvWrite, ChangesOnlyTheRecordsTheStatementChanges)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write(c.fileName, c.before);
    auto connection = connectFolder(dir);
    run(*connection, c.sql);
    EXPECT_EQ(fileBytes(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, CsvWrite,
    testing::Values(
        WriteCase{"UpdateKeepsOtherRecordsByteForByte", "t.csv",
                  "id,name\r\n\"1\",Ann\r\n2,Bob\r\n3,\"Cy\"\r\n",
                  "UPDATE t SET name = 'Bo, B' WHERE id = '2'",
                  "id,name\r\n\"1\",Ann\r\n2,\"Bo, B\"\r\n3,\"Cy\"\r\n"},
        WriteCase{"UpdateToQuotesAndLineBreaks", "t.csv", "a,b\n1,x\n",
                  "UPDATE t SET b = 'say \"hi\"' || char(10) || 'bye'",
                  "a,b\n1,\"say \"\"hi\"\"\nbye\"\n"},
        WriteCase{"DeleteRemovesTheRecordAndItsLineEnd", "t.csv", "a\n1\n\"2\n2\"\n3\n",
                  "DELETE FROM t WHERE a <> '1' AND a <> '3'", "a\n1\n3\n"},
        WriteCase{"DeleteTheLastRecordWithoutLineEnd", "t.csv", "a\n1\n2", "DELETE FROM t WHERE a = '2'",
                  "a\n1\n"},
        WriteCase{"InsertUsesTheFilesLineEnd", "t.csv", "a,b\r\n1,2\r\n",
                  "INSERT INTO t VALUES ('3', NULL)", "a,b\r\n1,2\r\n3,\r\n"},
        WriteCase{"InsertAfterALastLineWithoutLineEnd", "t.csv", "a,b\n1,2",
                  "INSERT INTO t VALUES (3, 4.5)", "a,b\n1,2\n3,4.5\n"},
        WriteCase{"InsertIntoHeaderOnly", "t.csv", "a", "INSERT INTO t VALUES ('')",
                  "a\n\"\"\n"},
        WriteCase{"ByteOrderMarkIsKept", "t.csv", "\xEF\xBB\xBF" "a\nx\n",
                  "UPDATE t SET a = 'Я'", "\xEF\xBB\xBF" "a\nЯ\n"},
        WriteCase{"Cp1251FileGetsCp1251", "t.csv", "\xc8\xec\xff\n\xcf\n",
                  "INSERT INTO t VALUES ('Привет')", "\xc8\xec\xff\n\xcf\n\xcf\xf0\xe8\xe2\xe5\xf2\n"},
        WriteCase{"TsvQuotesTabs", "t.tsv", "a\tb\n1\t2\n", "INSERT INTO t VALUES ('x,y', 'p\tq')",
                  "a\tb\n1\t2\nx,y\t\"p\tq\"\n"},
        WriteCase{"InsertOfSeveralRows", "t.csv", "a\n1\n",
                  "WITH x AS (SELECT 1) INSERT INTO t SELECT '2' UNION ALL SELECT '3'",
                  "a\n1\n2\n3\n"}));

struct FailureCase {
    const char* name;
    std::string before;
    std::string sql;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c)
{
    return out << c.name;
}

class CsvWriteFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CsvWriteFailure, FailsTheStatementAndLeavesTheFile)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("t.csv", c.before);
    auto connection = connectFolder(dir);
    EXPECT_EQ(engineError([&] { run(*connection, c.sql); }), c.error);
    EXPECT_EQ(fileBytes(path), c.before);
    EXPECT_EQ(rowsOf(*connection, "SELECT count(*) FROM t"), (Rows{{"2"}}))
        << "the connection still reads the file as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Statements, CsvWriteFailure,
    testing::Values(
        FailureCase{"CharacterTheCodePageLacks", "\xc8\xec\xff\n1\n2\n",
                    "UPDATE t SET Имя = CASE WHEN Имя = '1' THEN 'x' ELSE '日本' END",
                    "cannot run the statement: cannot write table 't.csv': column 'Имя': code "
                    "page CP1251 of the file cannot hold the character '日'"},
        FailureCase{"Blob", "a\n1\n2\n", "INSERT INTO t VALUES (x'00ff')",
                    "cannot run the statement: cannot write table 't.csv': column 'a' is given a "
                    "BLOB; a CSV file holds only text"},
        FailureCase{"Rowid", "a\n1\n2\n", "UPDATE t SET rowid = 5",
                    "cannot run the statement: cannot write table 't.csv': the rowid of a row of "
                    "a table file cannot be changed"}));

TEST(CsvTransaction, ChangesReachTheFileAtCommitAndAreReadBeforeIt)
{
    TempDir dir;
    const std::string before = "a\n1\n2\n";
    const auto path = dir.write("t.csv", before);
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "INSERT INTO t VALUES ('3')");
    run(*c, "DELETE FROM t WHERE a = '1'");
    run(*c, "UPDATE t SET a = 'two' WHERE a = '2'");
    run(*c, "UPDATE t SET a = 'three' WHERE a = '3'");
    run(*c, "INSERT INTO t VALUES ('gone')");
    run(*c, "DELETE FROM t WHERE a = 'gone'");
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM t"), (Rows{{"two"}, {"three"}}));
    EXPECT_EQ(fileBytes(path), before);
    run(*c, "COMMIT");
    EXPECT_EQ(fileBytes(path), "a\ntwo\nthree\n");
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM t"), (Rows{{"two"}, {"three"}}));
}

TEST(CsvTransaction, EqualitySeesTheTransactionsChanges)
{
    TempDir dir;
    dir.write("t.csv", "a\n1\n2\n");
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "UPDATE t SET a = 'z' WHERE a = '1'");
    run(*c, "INSERT INTO t VALUES ('z')");
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM t WHERE a = 'z'"), (Rows{{"2"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM t WHERE a = '1'"), (Rows{{"0"}}));
    run(*c, "ROLLBACK");
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM t WHERE a = '1'"), (Rows{{"1"}}));
}

TEST(CsvTransaction, RollbackLeavesTheFile)
{
    TempDir dir;
    const std::string before = "a\n1\n";
    const auto path = dir.write("t.csv", before);
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "UPDATE t SET a = 'x'");
    run(*c, "INSERT INTO t VALUES ('y')");
    run(*c, "ROLLBACK");
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM t"), (Rows{{"1"}}));
}

TEST(CsvTransaction, FailedStatementIsUndoneAndTheRestCommits)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "\xc8\xec\xff\n1\n2\n3\n");
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "INSERT INTO t VALUES ('4')");
    EXPECT_NE(engineError([&] {
                  run(*c, "UPDATE t SET Имя = CASE WHEN Имя = '3' THEN '日本' ELSE 'x' END");
              }),
              "");
    run(*c, "COMMIT");
    EXPECT_EQ(fileBytes(path), "\xc8\xec\xff\n1\n2\n3\n4\n")
        << "the rows the failed UPDATE changed before its failure are as they were";
}

TEST(CsvTransaction, BothNamesAreOneTable)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "a\n1\n");
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "INSERT INTO t VALUES ('2')");
    run(*c, "INSERT INTO \"t.csv\" VALUES ('3')");
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM \"t.csv\""), (Rows{{"3"}}));
    run(*c, "COMMIT");
    EXPECT_EQ(fileBytes(path), "a\n1\n2\n3\n");
}

// SQLite begins no transaction on a table made within one: the table of a
// file made by the transaction, and one first named in it.
TEST(CsvTransaction, TablesMadeWithinTheTransactionCommitWithIt)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "a\n1\n");
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "CREATE TABLE \"n.csv\" (b TEXT)");
    run(*c, "INSERT INTO \"n.csv\" VALUES ('x')");
    run(*c, "INSERT INTO t VALUES ('2')");
    run(*c, "COMMIT");
    EXPECT_EQ(fileBytes(path), "a\n1\n2\n");
    EXPECT_EQ(fileBytes(dir.path() / "n.csv"), "b\nx\n");
}

TEST(CsvTransaction, FileChangedByAnotherProgramFailsTheCommit)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "a\n1\n");
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "UPDATE t SET a = 'mine'");
    dir.write("t.csv", "a\ntheirs\n");
    EXPECT_EQ(engineError([&] { run(*c, "COMMIT"); }),
              "cannot run the statement: cannot write table 't.csv': another program changed "
              "the file since Tarnwick read it; nothing was written, so run the statement again "
              "on the file as it is now");
    EXPECT_EQ(fileBytes(path), "a\ntheirs\n");
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM t"), (Rows{{"theirs"}}));
}

TEST(CsvTransaction, FileChangedBetweenStatementsIsReadAnew)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "a\n1\n");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM t"), (Rows{{"1"}}));
    dir.write("t.csv", "a\n1\n2\n");
    run(*c, "UPDATE t SET a = 'x' WHERE a = '2'");
    EXPECT_EQ(fileBytes(path), "a\n1\nx\n");
}

TEST(CsvTransaction, UnreadableTableRefusesWrites)
{
    TempDir dir;
    dir.write("orders.db", std::string(600, 'x'));
    auto c = connectFolder(dir);
    EXPECT_EQ(engineError([&] { run(*c, "INSERT INTO orders VALUES (1)"); }),
              "cannot run the statement: cannot read table 'orders.db': file is not a database, "
              "nor a table of a format that Tarnwick reads");
}

// Python's csv module, an independent reader, reads back what was written.
TEST(CsvTransaction, WrittenFileIsStandardCsv)
{
    TempDir dir;
    const auto path = dir.write("t.csv", "id,text\r\n1,plain\r\n");
    auto c = connectFolder(dir);
    run(*c, "INSERT INTO t VALUES ('2', 'comma, quote \" and' || char(13, 10) || 'break')");
    run(*c, "INSERT INTO t VALUES ('3', 'Привет')");
    run(*c, "UPDATE t SET text = ' spaced ' WHERE id = '1'");
    const std::string script = "import csv, sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    for row in csv.reader(f):\n"
                               "        print(repr(row))\n";
    const auto scriptPath = dir.write("read.py", script);
    const std::string command = "python3 '" + scriptPath.string() + "' '" + path.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    EXPECT_EQ(output, "['id', 'text']\n"
                      "['1', ' spaced ']\n"
                      "['2', 'comma, quote \" and\\r\\nbreak']\n"
                      "['3', 'Привет']\n");
}

} // namespace
