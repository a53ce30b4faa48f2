// A bare count(*) of a table file, answered from the file's own count of its
// records: the same number, column and failures as SQLite's loop over the
// rows gives (the same count with WHERE 1), however the read-ahead's ranges
// fall; that loop wherever the open transaction changed the table or the
// name reaches no table file; Esc stops a count on the workers.
#include "filetesting.h"

#include "readaheadsettings.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"
#include "engine/files/vtab/readahead.h"
#include "engine/testseam/testseam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <unistd.h>

using engine::files::ReadAhead;
using engine::files::ReadAheadSettings;
using testing_readahead::off;
using testing_readahead::ranges;
using testing_readahead::SettingsScope;

namespace {

// One count as a statement gives it: its column, its value, and whether the
// file's own count answered it.
struct Counted {
    // Stays empty when the statement fails before its cursor is open.
    std::string column;
    // The count as decimal text, "N rows" if the result is not exactly one row, or "failed: " and
    // the error's message, so that counts and failures alike compare as strings.
    std::string value;
    bool answered = false;
};

// Runs the statement through prepare, open and fetch, and turns an engine error into text instead
// of letting it out. Whether the file's own count answered shows in the running total of
// countAnswers(): only its growth between the start and the open cursor matters, not its value.
Counted counted(engine::Connection& c, const std::string& sql)
{
    const std::uint64_t before = engine::testseam::countAnswers();
    Counted seen;
    try {
        auto cursor = c.prepare(sql)->open();
        // Read right after open and before any fetch, so only an answer given by then is noted. If
        // a later step throws, this flag keeps what it was set to here.
        seen.answered = engine::testseam::countAnswers() > before;
        seen.column = cursor->columns().at(0).name;
        engine::RowBatch batch(1);
        // Asks for up to 10 rows where one is expected, so a result with too many rows shows up in
        // the value instead of passing as a count.
        cursor->fetch(batch, 10);
        seen.value = batch.rowCount() == 1 ? std::to_string(batch.value(0, 0).integer)
                                           : std::to_string(batch.rowCount()) + " rows";
    } catch (const engine::Error& e) {
        seen.value = std::string("failed: ") + e.what();
    }
    return seen;
}

std::string repeated(const std::string& record, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += record;
    return text;
}

// A file's name and bytes, with no expected number: the test takes that from SQLite's loop over
// the same file.
struct FileCase {
    const char* name;
    std::string bytes;
    // The tab-separated case gives a name of its own, t.tsv; the others share this one.
    const char* fileName = "t.csv";
};

// GoogleTest prints a parameter with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const FileCase& c)
{
    return out << c.name;
}

class CountAnswer : public testing::TestWithParam<FileCase> {};

// Counts the file once by SQLite's loop with the read-ahead off, then again as a bare count under
// each of six settings on the same connection, and wants the same number each time.
TEST_P(CountAnswer, CountsWhatSqliteCountsHoweverTheRangesFall)
{
    const FileCase& c = GetParam();
    TempDir dir;
    dir.write(c.fileName, c.bytes);
    auto connection = connectFolder(dir);
    // The name is quoted because of its dot: unquoted, t.csv would mean table csv of schema t.
    const std::string count = "SELECT count(*) FROM \"" + std::string(c.fileName) + "\"";
    Counted general;
    {
        // The inner braces end this scope before the loop below opens scopes of its own.
        const SettingsScope scope(off());
        general = counted(*connection, count + " WHERE 1");
    }
    // If the file's own count had answered here too, the checks below would only compare it with
    // itself.
    ASSERT_FALSE(general.answered);
    // A failure is text as well and could be equal on both sides, so it must be ruled out before
    // the values are compared.
    ASSERT_FALSE(general.value.starts_with("failed")) << general.value;
    // Small ranges put borders inside records, quoted fields and line ends: the record "1,Ann"
    // with its line feed takes 6 bytes, so no range of 5 holds it whole.
    for (const ReadAheadSettings& s : {off(), ranges(1, 3, true), ranges(5, 3, true), ranges(61, 3, true),
                                       ranges(61, 2, false), ranges(4096, 3, false)}) {
        const SettingsScope scope(s);
        const Counted answered = counted(*connection, count);
        EXPECT_TRUE(answered.answered);
        EXPECT_EQ(answered.value, general.value)
            << (s.enabled ? "ranges of " + std::to_string(s.rangeBytes) + " bytes" : "alone");
    }
    // No read-ahead may outlive the statements that used it.
    EXPECT_EQ(ReadAhead::running(), 0);
}

// Records are repeated so that a file spreads over many ranges. Plain has a header of 15 bytes and
// 40 times 35 bytes of records, 1415 in all: more than 23 ranges of 61 bytes, yet less than one of
// 4096. The line of 5000 x is longer than even the largest range, and the quoted field of 300
// lines holds 1500 bytes whose line feeds end no record.
INSTANTIATE_TEST_SUITE_P(
    Files, CountAnswer,
    testing::Values(
        FileCase{"Plain", "id,name,amount\n" + repeated("1,Ann,2.5\n22,Bob Smith,-7\n333,,1e3\n", 40)},
        FileCase{"NoLineEndAtTheEnd", "id,name\n" + repeated("1,Ann\n", 30) + "2,Bob"},
        FileCase{"CrLfAndLoneCr", "id,name\r\n" + repeated("1,Ann\r\n2,Bob\r3,Cy\r\n\r\n", 30)},
        FileCase{"OnlyCarriageReturns", "id,name\r" + repeated("1,Ann\r2,Bob\r", 30)},
        FileCase{"EmptyLinesBetween", "id,name\n\n" + repeated("1,Ann\n\n\n2,Bob\n", 30) + "\n\n"},
        FileCase{"QuotedLineBreaksAndQuotes",
                 "id,note,n\n"
                     + repeated("1,\"two\nlines, \"\"quoted\"\"\n\",5\n2,\"a\"\"b\",6\n3,plain\"quote,7\n", 25)},
        FileCase{"QuotedEmptyLines", "id,note\n" + repeated("1,\"\n\n\r\n\"\n2,x\n", 30)},
        FileCase{"LongQuotedFieldOverManyRanges",
                 "id,note\n1,x\n2,\"" + repeated("line\n", 300) + "\"\n" + repeated("3,y\n", 40)},
        FileCase{"LongLineOverManyRanges", "id,note\n1," + std::string(5000, 'x') + "\n" + repeated("2,y\n", 40)},
        FileCase{"BackslashEscapes", "id,note\n" + repeated("1,\"a \\\"b\\\" c\"\n2,\"d\\\\\"\n", 30)},
        FileCase{"QuoteLeftOpenAtTheEnd", "id,note\n" + repeated("1,a\n", 30) + "2,\"open\n3,b\n4,c\n"},
        FileCase{"ShortAndLongRecords", "a,b,c\n" + repeated("1\n1,2,3,4,5\n1,2\n,,\n", 30)},
        FileCase{"BlankAlignedColumns", "id   name   amount\n" + repeated("1    Ann    2.5\n22   Bob    -7\n", 30)},
        FileCase{"SingleQuotes", "id,name\n" + repeated("1,'A, B'\n2,'Bob'\n", 30)},
        FileCase{"NoQuoting", "id,size\n" + repeated("1,\"5 in\n2,7\"\n", 30)},
        FileCase{"PreambleAboveTheHeader", "Отчёт за май\n\nСоставлен: 2023-06-01\nid;name\n" + repeated("1;Ann\n", 30)},
        FileCase{"TotalsLineBelow", "id,amount\n" + repeated("1,10\n2,20\n", 30) + "Total,900\n"},
        FileCase{"NoHeader", repeated("1,2\n3,4\n", 30)},
        FileCase{"HeaderOnly", "id;name\n"},
        FileCase{"Tsv", "id\tname\n" + repeated("1\tAnn\n2\t\"B\tc\"\n", 30), "t.tsv"},
        FileCase{"InvalidUtf8", "id,city\n" + repeated("1,Казань\n", 60) + "2,\xD0\n" + repeated("3,Омск\n", 30)}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    std::string sql;
    std::string column; // as SQLite names the count
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.name;
}

class CountAnswerColumn : public testing::TestWithParam<NameCase> {};

// All the statements count the same three records, so just the way the count and the table are
// written differs.
TEST_P(CountAnswerColumn, IsNamedAsSqliteNamesIt)
{
    TempDir dir;
    dir.write("t.csv", "id,name\n1,Ann\n2,Bob\n3,Cy\n");
    auto c = connectFolder(dir);
    const Counted seen = counted(*c, GetParam().sql);
    // Without this check a fallback to the loop would pass too, since SQLite itself would then
    // name the column.
    EXPECT_TRUE(seen.answered);
    EXPECT_EQ(seen.column, GetParam().column);
    EXPECT_EQ(seen.value, "3");
}

// Without an alias the column takes the expression as typed, with its capitals and blanks. An
// alias loses its outer quotes and its doubled quotes become single: "a ""b""" gives a "b".
INSTANTIATE_TEST_SUITE_P(
    Statements, CountAnswerColumn,
    testing::Values(NameCase{"AsWritten", "SELECT count(*) FROM t", "count(*)"},
                    NameCase{"CapitalsAndBlanks", "select COUNT( * ) from T;", "COUNT( * )"},
                    NameCase{"Alias", "SELECT count(*) AS n FROM t", "n"},
                    NameCase{"QuotedAlias", "SELECT count(*) \"a \"\"b\"\"\" FROM t", "a \"b\""},
                    NameCase{"StringAlias", "SELECT count(*) 'rows' FROM t", "rows"},
                    NameCase{"FileName", "SELECT count(*) FROM \"t.csv\"", "count(*)"},
                    NameCase{"TempSchema", "SELECT count(*) FROM temp.t", "count(*)"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Statements to run first, the count to take after them, and both its result and the way it must
// be reached.
struct FallbackCase {
    const char* name;
    std::vector<std::string> before; // statements run first
    std::string sql;
    // In the form counted() gives, so a case may expect a failure's full text here.
    std::string value;
    bool answered;
};

std::ostream& operator<<(std::ostream& out, const FallbackCase& c)
{
    return out << c.name;
}

class CountAnswerOrLoop : public testing::TestWithParam<FallbackCase> {};

// t.csv of three rows, u.csv of two, and shop.db whose table s the folder's
// s.csv does not hide.
TEST_P(CountAnswerOrLoop, SeesWhatTheStatementSees)
{
    const FallbackCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", "id,name\n1,Ann\n2,Bob\n3,Cy\n");
    dir.write("u.csv", "id\n1\n2\n");
    // Shares the name s with the table in shop.db. It holds one row against four there, so the
    // value tells which of the two was counted.
    dir.write("s.csv", "id\n1\n");
    dir.write("twin.csv", "id\n1\n");
    // With twin.csv beside it, the bare name twin fits two files.
    dir.write("twin.tsv", "id\n1\n");
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE s(id); INSERT INTO s VALUES (1), (2), (3), (4);");
    auto connection = connectFolder(dir);
    // Run on the connection that counts afterwards, so a transaction opened by BEGIN is still open
    // at the count.
    for (const std::string& sql : c.before)
        run(*connection, sql);
    const Counted seen = counted(*connection, c.sql);
    EXPECT_EQ(seen.value, c.value);
    EXPECT_EQ(seen.answered, c.answered);
    // What remains after this is a value from the loop, and the same count with WHERE 1 must agree
    // with it.
    if (seen.answered || seen.value.starts_with("failed"))
        return;
    EXPECT_EQ(counted(*connection, c.sql + " WHERE 1").value, c.value);
}

// The flag matters as much as the value: a pending UPDATE leaves the count at 3, so only answered
// = false shows that the loop ran. An open transaction alone does not rule out the file's own
// count, as the cases with no changes or changes to u show. The DELETE without BEGIN commits at
// once, so the file's own count gives 3 - 1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Statements, CountAnswerOrLoop,
    testing::Values(
        FallbackCase{"PendingInsert", {"BEGIN", "INSERT INTO t VALUES (4, 'Di')"}, "SELECT count(*) FROM t", "4", false},
        FallbackCase{"PendingDelete", {"BEGIN", "DELETE FROM t WHERE id = 2"}, "SELECT count(*) FROM t", "2", false},
        FallbackCase{"PendingUpdate", {"BEGIN", "UPDATE t SET name = 'x'"}, "SELECT count(*) FROM t", "3", false},
        FallbackCase{"ChangesOfAnotherTable", {"BEGIN", "INSERT INTO u VALUES (3)"}, "SELECT count(*) FROM t", "3", true},
        FallbackCase{"TransactionWithoutChanges", {"BEGIN", "SELECT * FROM t"}, "SELECT count(*) FROM t", "3", true},
        FallbackCase{"RolledBack", {"BEGIN", "DELETE FROM t", "ROLLBACK"}, "SELECT count(*) FROM t", "3", true},
        FallbackCase{"Committed", {"DELETE FROM t WHERE id = 1"}, "SELECT count(*) FROM t", "2", true},
        FallbackCase{"SqliteTableOfTheName", {}, "SELECT count(*) FROM s",
                     "failed: cannot prepare the statement: table 's' is in both 'shop.db' and 's.csv'; write the "
                     "name with its file: main.s or \"s.csv\"",
                     false},
        FallbackCase{"FileBesideTheSqliteTable", {}, "SELECT count(*) FROM \"s.csv\"", "1", true},
        FallbackCase{"TempTable", {"CREATE TEMP TABLE k(id)", "INSERT INTO k VALUES (1)"}, "SELECT count(*) FROM k", "1", false},
        FallbackCase{"View", {"CREATE TEMP VIEW v AS SELECT * FROM t"}, "SELECT count(*) FROM v", "3", false},
        FallbackCase{"MainSchema", {}, "SELECT count(*) FROM main.s", "4", false},
        FallbackCase{"NewTableFile", {"CREATE TABLE \"n.csv\"(id INTEGER)", "INSERT INTO \"n.csv\" VALUES (1)"},
                     "SELECT count(*) FROM \"n.csv\"", "1", false},
        FallbackCase{"NoSuchTable", {}, "SELECT count(*) FROM nothere",
                     "failed: cannot prepare the statement: no such table: nothere", false},
        FallbackCase{"NameOfTwoFiles", {}, "SELECT count(*) FROM twin",
                     "failed: cannot prepare the statement: table 'twin' is in both 'twin.csv' and 'twin.tsv'; write "
                     "the name with its file: \"twin.csv\" or \"twin.tsv\"",
                     false}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// A dBase table has no count of its own: SQLite's loop counts its rows.
TEST(CountAnswerOrLoop, DbaseTablesAreCountedBySqlite)
{
    TempDir dir;
    {
        // This connection goes at the closing brace, so the count below runs on a new one that
        // finds the table in the folder.
        auto c = connectFolder(dir);
        run(*c, "CREATE TABLE \"d.dbf\"(id INTEGER)");
        run(*c, "INSERT INTO \"d.dbf\" VALUES (1), (2)");
    }
    auto c = connectFolder(dir);
    const Counted seen = counted(*c, "SELECT count(*) FROM d");
    EXPECT_EQ(seen.value, "2");
    EXPECT_FALSE(seen.answered);
}

// A change to the file and the last part of the message it must lead to; the test puts the common
// beginning in front.
struct ChangeCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> change; // by another program, between two counts
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c)
{
    return out << c.name;
}

class CountAnswerFailure : public testing::TestWithParam<ChangeCase> {};

// A file another program changed between two counts fails both ways alike
// (each on a connection of its own: a failed read takes the file as it is).
TEST_P(CountAnswerFailure, FailsAsTheLoopDoes)
{
    std::vector<std::string> seen;
    // The bare count comes first and the loop second, so seen[0] and seen[1] hold their failures
    // in that order.
    for (const std::string sql : {"SELECT count(*) FROM t", "SELECT count(*) FROM t WHERE 1"}) {
        TempDir dir;
        const auto path = dir.write("t.csv", "id,name\n1,Ann\n");
        auto c = connectFolder(dir);
        // The count must succeed before the change, so that the connection has already read the
        // file in its first form and the next count meets the changed one.
        ASSERT_EQ(counted(*c, sql).value, "1");
        GetParam().change(path);
        seen.push_back(counted(*c, sql).value);
    }
    // The whole text is checked, because two equal but wrong results would satisfy the comparison
    // below.
    EXPECT_EQ(seen[0], "failed: cannot run the statement: cannot read table 't.csv': " + GetParam().reason);
    EXPECT_EQ(seen[0], seen[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CountAnswerFailure,
    testing::Values(ChangeCase{"OtherColumns",
                               [](const std::filesystem::path& p) {
                                   // Opening the stream empties the old file, and the temporary
                                   // closes at the end of the statement, so the new bytes are
                                   // written before the next count. The Emptied case relies on the
                                   // opening alone.
                                   std::ofstream(p, std::ios::binary) << "id,name,city\n1,Ann,Tver\n2,Bob,Omsk\n";
                               },
                               "another program changed it to 3 columns from 2; open the database again"},
                    ChangeCase{"Emptied", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary); },
                               "the file is empty, so it holds no table"},
                    ChangeCase{"Removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); },
                               "No such file or directory"},
                    ChangeCase{"MadeAFolder",
                               [](const std::filesystem::path& p) {
                                   // The file has to go first: a directory cannot be created under
                                   // a name that a file holds.
                                   std::filesystem::remove(p);
                                   std::filesystem::create_directory(p);
                               },
                               "it is not a regular file"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A row whose id has d digits takes 68 + 2d bytes, as the id appears twice: 70 bytes for row 1, 76
// for row 2000.
std::string rowsText(int rows)
{
    std::string text = "id,name\n";
    for (int id = 1; id <= rows; ++id)
        text += std::to_string(id) + ",name " + std::to_string(id) + " " + std::string(60, 'x') + "\n";
    return text;
}

// Another program shortening the file after it was mapped: the count fails as
// the reader does, with the workers and without; a fresh table counts the
// file as it is then.
TEST(CountAnswerShortened, FailsAsTheReaderDoes)
{
    for (const ReadAheadSettings& s : {off(), ranges(4096, 3, true), ranges(4096, 3, false)}) {
        const SettingsScope scope(s);
        // Cuts the file of 149794 bytes to nothing, to 7192 bytes, which is exactly the end of row
        // 100, and to one byte less than it was. The last two leave no broken record behind, so
        // the failure cannot come from the form of the text.
        for (const std::size_t keep : {std::size_t{0}, rowsText(100).size(), rowsText(2000).size() - 1}) {
            TempDir dir;
            const auto path = dir.write("t.csv", rowsText(2000));
            engine::files::CsvTable counting(path, ',', {});
            engine::files::CsvTable reading(path, ',', {});
            // Both tables must have taken up the file at its full length before the cut: this one
            // through fields(), the other through read().
            counting.fields();
            auto reader = reading.read();
            // Shortens the same file in place. Writing a new file under the name would leave an
            // existing mapping of the old one untouched.
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(keep)), 0);
            const std::string read = engineError([&] {
                while (reader->next()) {
                }
            });
            EXPECT_EQ(engineError([&] { counting.countRecords(); }), read) << "kept " << keep;
            // Two empty texts would be equal too, so the reader must really have failed.
            EXPECT_NE(read, "");
        }
    }
}

// Esc while the workers count: the statement fails as SQLite's loop fails
// at Esc, the workers end, and the next count counts the file whole.
TEST(CountAnswerInterrupt, EscStopsACountOnTheWorkers)
{
    const SettingsScope scope(ranges(61, 3, true));
    TempDir dir;
    // About 1.5 million bytes, or some 25000 ranges of 61, which gives the other thread time to
    // interrupt while the count is under way.
    dir.write("t.csv", rowsText(20000));
    auto c = connectFolder(dir);
    run(*c, "SELECT * FROM t LIMIT 1"); // the file read, so the count starts with its workers
    // Ends the wait below if the count finishes before the thread has seen any read-ahead running;
    // otherwise it could spin for good and join would hang.
    std::atomic<bool> done{false};
    std::thread esc([&] {
        // Waits until the read-ahead runs, so that the interrupt meets a count in progress and not
        // a statement still to start.
        while (!done.load() && ReadAhead::running() == 0)
            std::this_thread::yield();
        c->interrupt();
    });
    const Counted stopped = counted(*c, "SELECT count(*) FROM t");
    done = true;
    // Joined before the last count, so that a late interrupt cannot hit that one.
    esc.join();
    EXPECT_EQ(stopped.value, "failed: cannot run the statement: interrupted");
    EXPECT_EQ(ReadAhead::running(), 0);
    // The same connection is used again: the interrupt must end one statement and not linger into
    // the next.
    EXPECT_EQ(counted(*c, "SELECT count(*) FROM t").value, "20000");
}

} // namespace
