// Reading table files ahead on worker threads: the ranges come in file
// order, an interrupt and a close stop the workers in the middle of a range,
// and a CSV file reads the same records, values and failures with the
// workers as without them, however its ranges fall.
#include "filetesting.h"

#include "readaheadsettings.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"
#include "engine/files/text/valuetext.h"
#include "engine/files/vtab/readahead.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/threading/interruptflag.h"

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using engine::files::CsvTable;
using engine::files::ReadAhead;
using engine::files::ReadAheadRange;
using engine::files::ReadAheadSettings;
using engine::files::ReadAheadStop;

using testing_readahead::off;
using testing_readahead::ranges;
using testing_readahead::SettingsScope;

namespace {

struct Numbers : ReadAheadRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<std::size_t> bounds(std::size_t count)
{
    std::vector<std::size_t> b;
    for (std::size_t i = 0; i <= count; ++i)
        b.push_back(i * 10);
    return b;
}

ReadAhead::Decode numbers()
{
    return [](std::size_t begin, std::size_t end, std::unique_ptr<ReadAheadRange> into, const ReadAheadStop&) {
        auto range = into ? std::move(into) : std::make_unique<Numbers>();
        static_cast<Numbers&>(*range).begin = begin;
        static_cast<Numbers&>(*range).end = end;
        return range;
    };
}

// A decode that never ends by itself: it gives up when the stop is requested.
ReadAhead::Decode untilStopped(std::atomic<int>& started)
{
    return [&started](std::size_t, std::size_t, std::unique_ptr<ReadAheadRange>, const ReadAheadStop& stop) {
        ++started;
        while (!stop.requested())
            std::this_thread::yield();
        return std::unique_ptr<ReadAheadRange>();
    };
}

TEST(ReadAhead, HandsTheRangesOverInOrder)
{
    for (const int workers : {1, 3, 8}) {
        for (const std::size_t ahead : {1, 2, 5}) {
            ReadAhead reading(bounds(50), numbers(), workers, ahead, 1);
            reading.allow(50);
            for (std::size_t i = 0; i < 50; ++i) {
                std::unique_ptr<ReadAheadRange> range = reading.take(i);
                if (!range) // the reader got there first and reads it itself
                    continue;
                const auto& n = static_cast<Numbers&>(*range);
                ASSERT_EQ(n.begin, i * 10) << workers << " workers, " << ahead << " ahead";
                ASSERT_EQ(n.end, i * 10 + 10);
                reading.giveBack(std::move(range));
            }
        }
    }
    EXPECT_EQ(ReadAhead::running(), 0);
}

TEST(ReadAhead, DecodesOnlyTheRangesAllowed)
{
    std::atomic<int> decoded{0};
    std::optional<ReadAhead> reading(std::in_place, bounds(20),
                                     [&](std::size_t b, std::size_t e, std::unique_ptr<ReadAheadRange> into,
                                         const ReadAheadStop& stop) {
                                         ++decoded;
                                         return numbers()(b, e, std::move(into), stop);
                                     },
                                     4, 8, 1, true);
    ASSERT_NE(reading->take(0), nullptr);
    EXPECT_EQ(reading->take(1), nullptr); // not allowed, so no worker has it
    reading.reset();
    EXPECT_EQ(decoded.load(), 1);
}

TEST(ReadAhead, AnInterruptStopsTheWorkersInsideARange)
{
    engine::InterruptFlag flag;
    const engine::InterruptScope scope(flag);
    std::atomic<int> started{0};
    ReadAhead reading(bounds(10), untilStopped(started), 3, 4, 10, true);
    while (started.load() < 3)
        std::this_thread::yield();
    flag.raise();
    EXPECT_EQ(reading.take(0), nullptr); // given up: the reader meets the interrupt itself
    while (ReadAhead::running() > 0)      // each ends without a close
        std::this_thread::yield();
    EXPECT_EQ(started.load(), 3);
}

// A range a worker still decodes is the reader's to decode: the worker's
// result is dropped, and the ranges after it come in order.
TEST(ReadAhead, TheReaderTakesOverARangeAWorkerStillDecodes)
{
    std::atomic<bool> release{false};
    std::atomic<bool> inFirst{false};
    ReadAhead reading(bounds(30),
                      [&](std::size_t b, std::size_t e, std::unique_ptr<ReadAheadRange> into,
                          const ReadAheadStop& stop) {
                          if (b == 0) {
                              inFirst = true;
                              while (!release.load())
                                  std::this_thread::yield();
                          }
                          return numbers()(b, e, std::move(into), stop);
                      },
                      2, 4, 30);
    while (!inFirst.load())
        std::this_thread::yield();
    EXPECT_EQ(reading.take(0), nullptr);
    release = true;
    for (std::size_t i = 1; i < 30; ++i) {
        if (std::unique_ptr<ReadAheadRange> range = reading.take(i)) {
            ASSERT_EQ(static_cast<Numbers&>(*range).begin, i * 10);
        }
    }
}

TEST(ReadAhead, ClosingStopsTheWorkersInsideARange)
{
    std::atomic<int> started{0};
    {
        ReadAhead reading(bounds(10), untilStopped(started), 2, 4, 10);
        while (started.load() < 2)
            std::this_thread::yield();
    }
    EXPECT_EQ(ReadAhead::running(), 0);
    EXPECT_EQ(started.load(), 2);
}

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

// Which cells a statement asks for: the columns of every record, or some
// records' only.
enum class Asks { Everything, Nothing, OneColumnThenTheRestOfSome };

// Every record's id and the cells asked for, then the failure, if any.
std::vector<std::string> readAll(const std::filesystem::path& path, Asks asks, const std::string& codePage)
{
    std::vector<std::string> seen;
    try {
        CsvTable table(path, ',', {codePage});
        const int columns = static_cast<int>(table.fields().size());
        auto reader = table.read();
        for (int record = 0; reader->next(); ++record) {
            std::string line = std::to_string(reader->recordId());
            const bool all = asks == Asks::Everything
                || (asks == Asks::OneColumnThenTheRestOfSome && record % 7 == 3);
            for (int i = 0; i < columns; ++i)
                if (all || (asks == Asks::OneColumnThenTheRestOfSome && i == columns / 2))
                    line += " " + shown(reader->cell(i));
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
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

struct FileCase {
    const char* name;
    std::string bytes;
    std::string codePage = "CP1251";
};

std::ostream& operator<<(std::ostream& out, const FileCase& c)
{
    return out << c.name;
}

class CsvReadAhead : public testing::TestWithParam<FileCase> {};

TEST_P(CsvReadAhead, ReadsWhatTheReaderAloneReads)
{
    const FileCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("t.csv", c.bytes);
    for (const Asks asks : {Asks::Everything, Asks::Nothing, Asks::OneColumnThenTheRestOfSome}) {
        std::vector<std::string> alone;
        {
            const SettingsScope scope(off());
            alone = readAll(path, asks, c.codePage);
        }
        ASSERT_GT(alone.size(), 1u);
        for (const bool readerWaits : {true, false})
            for (const std::size_t bytes : {1, 5, 61, 4096}) {
                const SettingsScope scope(ranges(bytes, 3, readerWaits));
                EXPECT_EQ(readAll(path, asks, c.codePage), alone) << "ranges of " << bytes << " bytes, asks "
                                                                  << static_cast<int>(asks) << ", waits " << readerWaits;
            }
    }
    EXPECT_EQ(ReadAhead::running(), 0);
}

// The rows of each statement through a folder connection, each value as
// shown() has it, then the failure, if any: SELECT * (every cell handed to
// SQLite as the workers decoded it), the columns in another order, and
// aggregates that keep a value past the row it came from.
std::vector<std::string> selectAll(const TempDir& dir, const std::string& codePage)
{
    std::vector<std::string> seen;
    try {
        auto c = connectFolder(dir, codePage);
        std::vector<std::string> names;
        const auto all = c->prepare("SELECT * FROM t LIMIT 0")->open();
        for (const engine::Column& column : all->columns())
            names.push_back(engine::quotedIdentifier(column.name));
        const std::string& mid = names[names.size() / 2];
        for (const std::string& sql :
             {std::string("SELECT * FROM t"), "SELECT " + names.back() + ", " + names.front() + ", " + mid + " FROM t",
              "SELECT max(" + mid + "), min(" + names.back() + "), count(*) FROM t"}) {
            seen.push_back(sql);
            auto cursor = c->prepare(sql)->open();
            const int columns = static_cast<int>(cursor->columns().size());
            for (bool more = true; more;) {
                engine::RowBatch batch(columns);
                more = cursor->fetch(batch, 5); // the rows before a failure come in small batches
                for (std::size_t r = 0; r < batch.rowCount(); ++r) {
                    std::string line;
                    for (int i = 0; i < columns; ++i)
                        line += " " + shown(batch.value(r, i));
                    seen.push_back(line);
                }
            }
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

// The cells the workers decode go to SQLite as they are; what a statement
// gets is what it gets from the reader alone.
TEST_P(CsvReadAhead, StatementsGetWhatTheReaderAloneGives)
{
    const FileCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", c.bytes);
    std::vector<std::string> alone;
    {
        const SettingsScope scope(off());
        alone = selectAll(dir, c.codePage);
    }
    ASSERT_GT(alone.size(), 2u);
    for (const bool readerWaits : {true, false})
        for (const std::size_t bytes : {1, 61, 4096}) {
            const SettingsScope scope(ranges(bytes, 3, readerWaits));
            EXPECT_EQ(selectAll(dir, c.codePage), alone) << "ranges of " << bytes << " bytes, waits " << readerWaits;
        }
    EXPECT_EQ(ReadAhead::running(), 0);
}

const std::string plain = "id,name,amount\n" + repeated("1,Ann,2.5\n22,Bob Smith,-7\n333,,1e3\n", 40);

INSTANTIATE_TEST_SUITE_P(
    Files, CsvReadAhead,
    testing::Values(
        FileCase{"Plain", plain},
        FileCase{"CrLfAndLoneCr", "id,name\r\n" + repeated("1,Ann\r\n2,Bob\r3,Cy\r\n\r\n", 30)},
        FileCase{"EmptyLinesBetween", "id,name\n\n" + repeated("1,Ann\n\n\n2,Bob\n", 30) + "\n\n"},
        FileCase{"QuotedLineBreaksAndQuotes",
                 "id,note,n\n"
                     + repeated("1,\"two\nlines, \"\"quoted\"\"\n\",5\n2,\"a\"\"b\",6\n3,plain\"quote,7\n", 25)},
        FileCase{"LongQuotedFieldOverManyRanges",
                 "id,note\n1,x\n2,\"" + repeated("line\n", 300) + "\"\n" + repeated("3,y\n", 40)},
        FileCase{"BackslashEscapes", "id,note\n" + repeated("1,\"a \\\"b\\\" c\"\n2,\"d\\\\\"\n", 30)},
        FileCase{"QuoteLeftOpenAtTheEnd", "id,note\n" + repeated("1,a\n", 30) + "2,\"open\n3,b\n4,c\n"},
        FileCase{"ShortAndLongRecords", "a,b,c\n" + repeated("1\n1,2,3,4,5\n1,2\n,,\n", 30)},
        FileCase{"BlankAfterDelimiter", "id, name, amount\n" + repeated("1, Ann, 2.5\n2, \"B, c\", 3\n", 30)},
        FileCase{"BlankAlignedColumns", "id   name   amount\n" + repeated("1    Ann    2.5\n22   Bob    -7\n", 30)},
        FileCase{"Semicolons", "id;name;amount\n" + repeated("1;Ann;2,5\n2;Bob;1 234,5\n", 30)},
        FileCase{"Utf8", "id,city\n" + repeated("1,Казань\n2,Омск\n3,Tver\n", 30)},
        FileCase{"InvalidUtf8AfterValidText",
                 "id,city\n" + repeated("1,Казань\n", 60) + "2,\xD0\n" + repeated("3,Омск\n", 30)},
        FileCase{"CodePageText", "id,city\n" + repeated("1,\xCA\xE0\xE7\xE0\xED\xFC\n2,x\n", 40)},
        FileCase{"ByteTheCodePageLacks", "id,city\n" + repeated("1,\xCA\xE0\n", 40) + "2,\x98\n" + repeated("3,y\n", 20)},
        FileCase{"TotalsLineBelow", "id,amount\n" + repeated("1,10\n2,20\n", 30) + "Total,900\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

std::string bigTable(int rows)
{
    std::string text = "id,name\n";
    for (int id = 1; id <= rows; ++id)
        text += std::to_string(id) + ",name " + std::to_string(id) + "\n";
    return text;
}

// Esc in the middle of a statement read ahead: it fails as interrupted, the
// workers end, and the next statement reads the table whole.
TEST(CsvReadAheadThroughSql, EscStopsTheStatementAndItsWorkers)
{
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    dir.write("t.csv", bigTable(50000));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 1000)); // past the first range, which the reader reads alone
    ASSERT_GT(ReadAhead::running(), 0);
    c->interrupt();
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: interrupted");
    cursor.reset();
    EXPECT_EQ(ReadAhead::running(), 0);
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t"), (Rows{{"50000", "1250025000"}}));
}

// A statement that stops early (LIMIT) ends the workers with its cursor.
TEST(CsvReadAheadThroughSql, AClosedCursorEndsItsWorkers)
{
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    dir.write("t.csv", bigTable(50000));
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT id FROM t LIMIT 2"), (Rows{{"1"}, {"2"}}));
    EXPECT_EQ(ReadAhead::running(), 0);
}

// Another program shortening the file while workers read ahead of the
// statement: the statement fails as it does without them.
TEST(CsvReadAheadThroughSql, AFileShortenedUnderTheReadFails)
{
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    const auto path = dir.write("t.csv", bigTable(50000));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 1000));
    ASSERT_GT(ReadAhead::running(), 0);
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: cannot read table 't.csv': the file was changed by another program "
              "while being read; run the statement again to read it as it is now");
    cursor.reset();
    EXPECT_EQ(ReadAhead::running(), 0);
}

} // namespace
