// CREATE TABLE "x.csv" (and .tsv, .dbf) makes a new table file in the
// folder; DROP TABLE never deletes one.
#include "filetesting.h"

#include "engine/error.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct CreateCase {
    const char* name;
    std::string sql;
    std::string fileName;
    std::string bytes; // of the new file
    Rows rows;         // SELECT * of it afterwards
};

std::ostream& operator<<(std::ostream& out, const CreateCase& c)
{
    return out << c.name;
}

class CreateTableFile : public testing::TestWithParam<CreateCase> {};

// The folder holds t.csv (id, name, price) of three rows.
TEST_P(CreateTableFile, WritesTheFile)
{
    const CreateCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", "id,name,price\n1,Ann,2.5\n2,\"Bob, Jr\",10\n3,Яна,1.25\n");
    auto connection = connectFolder(dir);
    run(*connection, c.sql);
    if (!c.bytes.empty()) {
        EXPECT_EQ(fileBytes(dir.path() / c.fileName), c.bytes);
    }
    EXPECT_EQ(rowsOf(*connection, "SELECT * FROM \"" + c.fileName + "\""), c.rows);
    auto again = connectFolder(dir); // a new connection finds it by its stem too
    const std::string stem = c.fileName.substr(0, c.fileName.find('.'));
    EXPECT_EQ(rowsOf(*again, "SELECT * FROM " + stem), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CreateTableFile,
    testing::Values(
        CreateCase{"CsvOfColumns", "CREATE TABLE \"new.csv\" (id INTEGER PRIMARY KEY, \"full name\" TEXT, "
                                   "price NUMERIC(10, 2), UNIQUE (id))",
                   "new.csv", "id,full name,price\n", {}},
        CreateCase{"CsvAsSelect", "CREATE TABLE \"итоги.csv\" AS SELECT id, name, price * 2 AS twice FROM t;",
                   "итоги.csv", "id,name,twice\n1,Ann,5.0\n2,\"Bob, Jr\",20\n3,Яна,2.5\n",
                   {{"1", "Ann", "5.000000"}, {"2", "Bob, Jr", "20"}, {"3", "Яна", "2.500000"}}},
        CreateCase{"NamesThatLookLikeNumbers", "CREATE TABLE \"years.csv\" AS SELECT 5 AS \"2023\", 6 AS \"2024\"",
                   "years.csv", "\"2023\",\"2024\"\n5,6\n", {{"5", "6"}}},
        CreateCase{"TsvAsSelect", "create table main.\"Out.TSV\" as select name, id from t where id < 3",
                   "Out.TSV", "name\tid\nAnn\t1\nBob, Jr\t2\n", {{"Ann", "1"}, {"Bob, Jr", "2"}}},
        CreateCase{"DbaseAsSelect", "CREATE TABLE \"out.dbf\" AS SELECT id, name, price FROM t",
                   "out.dbf", "", {{"1", "Ann", "2.500000"}, {"2", "Bob, Jr", "10.000000"}, {"3", "Яна", "1.250000"}}}));

// The dBase table's fields are chosen from its values: N 1 for ids up to 9,
// C as long as the longest name, N 4.1 for prices up to 10.0; an empty
// field is a blank, read back as NULL.
TEST(CreateTableFile, DbaseFieldsFitTheValues)
{
    TempDir dir;
    dir.write("t.csv", "id,name,price\n1,Ann,2.5\n2,\"Bob, Jr\",10\n3,Яна,\n");
    auto connection = connectFolder(dir);
    run(*connection, "CREATE TABLE \"out.dbf\" AS SELECT id, name, price FROM t");
    const std::string bytes = fileBytes(dir.path() / "out.dbf");
    ASSERT_GT(bytes.size(), 32u * 4);
    std::vector<std::string> fields;
    for (int i = 0; i < 3; ++i) {
        const std::string d = bytes.substr(32 + 32 * i, 32);
        fields.push_back(std::string(d.c_str()) + " " + d[11] + " " + std::to_string(d[16]) + "."
                         + std::to_string(d[17]));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"id N 1.0", "name C 7.0", "price N 4.1"}));
    EXPECT_EQ(bytes[29], '\x26'); // CP866
    run(*connection, "INSERT INTO \"out.dbf\" VALUES (4, 'Ива', 3.5)");
    EXPECT_EQ(rowsOf(*connection, "SELECT count(*), sum(price), count(price) FROM \"out.dbf\""),
              (Rows{{"4", "16.000000", "3"}}));
}

struct RefusalCase {
    const char* name;
    std::string sql;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c)
{
    return out << c.name;
}

class TableFileRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TableFileRefusal, LeavesTheFolderAsItWas)
{
    TempDir dir;
    dir.write("t.csv", "id,name\n1,Ann\n");
    const auto before = namesIn(dir.path());
    auto connection = connectFolder(dir);
    EXPECT_EQ(engineError([&] { run(*connection, GetParam().sql); }), GetParam().error);
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_EQ(fileBytes(dir.path() / "t.csv"), "id,name\n1,Ann\n");
}

INSTANTIATE_TEST_SUITE_P(
    Statements, TableFileRefusal,
    testing::Values(
        RefusalCase{"ExistingTableFile", "CREATE TABLE \"T.csv\" (a)",
                    "cannot prepare the statement: table \"T.csv\" already exists"},
        RefusalCase{"DropTable", "DROP TABLE t",
                    "cannot drop table 't': it is a file of the folder, and Tarnwick does not "
                    "delete files; to drop the table, remove the file itself"},
        RefusalCase{"DropTableByFileName", "drop table if exists temp.\"T.CSV\"",
                    "cannot drop table 't.csv': it is a file of the folder, and Tarnwick does "
                    "not delete files; to drop the table, remove the file itself"},
        RefusalCase{"BlobInCsv", "CREATE TABLE \"b.csv\" AS SELECT x'00ff' AS b",
                    "cannot run the statement: cannot write table 'b.csv': column 'b' is "
                    "given a BLOB; a CSV file holds only text"},
        RefusalCase{"LongDbaseName", "CREATE TABLE \"b.dbf\" AS SELECT 1 AS customer_number",
                    "cannot run the statement: cannot write table 'b.dbf': column "
                    "'customer_number' has a name of 15 bytes; a dBase field name has 1 to 10"}));

// A file that another program made after the connect is no table yet, and
// still never replaced.
TEST(CreateTableFile, NeverReplacesAFileMadeMeanwhile)
{
    TempDir dir;
    auto connection = connectFolder(dir);
    dir.write("late.csv", "theirs\n");
    EXPECT_EQ(engineError([&] { run(*connection, "CREATE TABLE \"late.csv\" (a)"); }),
              "cannot run the statement: cannot write table 'late.csv': a file of that name "
              "exists; Tarnwick never replaces a file, so choose another name or remove the "
              "file itself");
    EXPECT_EQ(fileBytes(dir.path() / "late.csv"), "theirs\n");
}

// Python's csv module reads the new file as Tarnwick wrote it.
TEST(CreateTableFile, PythonReadsTheNewFile)
{
    TempDir dir;
    auto connection = connectFolder(dir);
    run(*connection, "CREATE TABLE \"new.csv\" AS SELECT 1 AS id, 'say \"hi\", ok' AS text "
                     "UNION ALL SELECT 2, 'two' || char(10) || 'lines'");
    const auto script = dir.write("read.py", "import csv, sys\n"
                                             "with open(sys.argv[1], newline='') as f:\n"
                                             "    print(repr(list(csv.reader(f))))\n");
    const std::string out = (dir.path() / "out.txt").string();
    ASSERT_EQ(std::system(("python3 " + script.string() + " " + (dir.path() / "new.csv").string()
                           + " > " + out).c_str()),
              0);
    EXPECT_EQ(fileBytes(out),
              "[['id', 'text'], ['1', 'say \"hi\", ok'], ['2', 'two\\nlines']]\n");
}

} // namespace
