// dBase tables read ahead on worker threads give the same rows, values and
// failures as the reader alone, whichever columns a statement asks for and
// however the ranges fall; Esc stops the workers.
#include "dbasefixture.h"
#include "filetesting.h"
#include "readaheadsettings.h"

#include "engine/error.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/files/vtab/readahead.h"

#include <gtest/gtest.h>

using namespace dbasetest;
using engine::files::FileOptions;
using engine::files::openDbaseTable;
using engine::files::ReadAhead;
using engine::files::ReadAheadSettings;

using testing_readahead::SettingsScope;

namespace {

ReadAheadSettings ranges(std::size_t bytes, int workers)
{
    ReadAheadSettings s;
    s.rangeBytes = bytes;
    s.anySize = true;
    s.workers = workers;
    return s;
}

std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width - text.size(), ' ');
}

std::string rightAligned(const std::string& text, std::size_t width)
{
    return std::string(width - text.size(), ' ') + text;
}

const std::string privet = "\x8f\xe0\xa8\xa2\xa5\xe2"; // Привет in CP866

// 120 records of CP866 texts, numbers, dates, logicals and memos, every
// 11th deleted, with a date that is none in records 77 (deleted) and 78, and
// a number that is none in record 90.
void writeTable(const std::filesystem::path& dbf, const std::filesystem::path& dbt)
{
    TableLayout layout;
    layout.version = 0x8B;
    layout.languageDriver = 0x26;
    layout.fields = {{"ID", 'N', 6},  {"NAME", 'C', 12}, {"PRICE", 'N', 9, 2},
                     {"DAY", 'D', 8}, {"OK", 'L', 1},    {"NOTE", 'M', 10}};
    for (int i = 1; i <= 120; ++i) {
        std::string r = i % 11 == 0 ? "*" : " ";
        r += rightAligned(std::to_string(i), 6);
        r += padded(i % 3 == 0 ? privet : i % 3 == 1 ? "name " + std::to_string(i) : "", 12);
        r += i == 90 ? "    1.2.3" : i % 5 == 0 ? std::string(9, ' ') : rightAligned(std::to_string(i) + ".25", 9);
        r += i == 77 || i == 78 ? "2024O229" : i % 4 == 0 ? "        " : i % 4 == 1 ? "00000000" : "20240229";
        r += "TF?"[i % 3];
        r += rightAligned(i % 2 ? std::to_string(1 + i % 3) : "", 10);
        layout.records.push_back(r);
    }
    writeFileBytes(dbf, tableBytes(layout));
    writeFileBytes(dbt, dbase4Memo({privet + " one", "two", std::string(40, 'x')}, 64));
}

// Which cells a reading asks for.
enum class Asks { Everything, AllButTheDay, NameAndNoteThenAllOfSome, Nothing };

// Every record's id and the cells asked for, then the failure, if any.
std::vector<std::string> readAll(const std::filesystem::path& dbf, Asks asks)
{
    std::vector<std::string> seen;
    try {
        auto table = openDbaseTable(dbf, FileOptions{});
        const int columns = static_cast<int>(table->fields().size());
        auto reader = table->read();
        for (int record = 0; reader->next(); ++record) {
            std::string line = std::to_string(reader->recordId());
            for (int c = 0; c < columns; ++c) {
                const bool asked = asks == Asks::Everything || (asks == Asks::AllButTheDay && c != 3)
                    || (asks == Asks::NameAndNoteThenAllOfSome && (c == 1 || c == 5 || record % 7 == 3));
                if (asked)
                    line += " | " + render(reader->cell(c));
            }
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

TEST(DbaseReadAhead, ReadsWhatTheReaderAloneReads)
{
    TempDir dir;
    writeTable(dir / "t.dbf", dir / "t.dbt");
    for (const Asks asks : {Asks::Everything, Asks::AllButTheDay, Asks::NameAndNoteThenAllOfSome, Asks::Nothing}) {
        std::vector<std::string> alone;
        {
            ReadAheadSettings off;
            off.enabled = false;
            const SettingsScope scope(off);
            alone = readAll(dir / "t.dbf", asks);
        }
        ASSERT_GT(alone.size(), 20u);
        for (const std::size_t bytes : {1, 50, 94, 500, 4096})
            for (const int workers : {1, 3}) {
                const SettingsScope scope(ranges(bytes, workers));
                EXPECT_EQ(readAll(dir / "t.dbf", asks), alone)
                    << "ranges of " << bytes << " bytes, " << workers << " workers, asks "
                    << static_cast<int>(asks);
            }
    }
    EXPECT_EQ(ReadAhead::running(), 0);
}

// More records than one read of the reader alone holds: each read brings
// its own records, with workers or without.
TEST(DbaseReadAhead, ATableOfManyReadsReadsEveryRecord)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"ID", 'N', 8}, {"NAME", 'C', 40}};
    for (int i = 1; i <= 30000; ++i) // about 1.5 MB
        layout.records.push_back(" " + rightAligned(std::to_string(i), 8) + padded("name " + std::to_string(i), 40));
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    ReadAheadSettings off;
    off.enabled = false;
    for (const ReadAheadSettings& settings : {off, ranges(64 << 10, 3)}) {
        const SettingsScope scope(settings);
        auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
        auto reader = table->read();
        int records = 0;
        bool inOrder = true;
        while (reader->next()) {
            ++records;
            inOrder = inOrder && reader->cell(0).integer == records
                && reader->cell(1).bytes == "name " + std::to_string(records);
        }
        EXPECT_EQ(records, 30000) << settings.enabled;
        EXPECT_TRUE(inOrder) << settings.enabled;
    }
}

TEST(DbaseReadAhead, TheFailuresAreTheReadersOwn)
{
    TempDir dir;
    writeTable(dir / "t.dbf", dir / "t.dbt");
    const SettingsScope scope(ranges(94, 3));
    EXPECT_EQ(readAll(dir / "t.dbf", Asks::Everything).back(),
              "failed: cannot read table 't.dbf': record 78, field 'DAY': '2024O229' is not a date "
              "(YYYYMMDD)");
    EXPECT_EQ(readAll(dir / "t.dbf", Asks::AllButTheDay).back(),
              "failed: cannot read table 't.dbf': record 90, field 'PRICE': '1.2.3' is not a number");
}

// Esc in the middle of a statement read ahead: it fails as interrupted, the
// workers end, and the next statement reads the table whole.
TEST(DbaseReadAheadThroughSql, EscStopsTheStatementAndItsWorkers)
{
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"ID", 'N', 8}, {"NAME", 'C', 20}};
    for (int i = 1; i <= 50000; ++i)
        layout.records.push_back(" " + rightAligned(std::to_string(i), 8) + padded("name " + std::to_string(i), 20));
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 1000)); // past the first range, which the reader reads alone
    ASSERT_GT(ReadAhead::running(), 0);
    c->interrupt();
    EXPECT_EQ(engineError([&] {
                  for (bool more = true; more;) {
                      engine::RowBatch rest(2);
                      more = cursor->fetch(rest, 100000);
                  }
              }),
              "cannot read the result: interrupted");
    cursor.reset();
    EXPECT_EQ(ReadAhead::running(), 0);
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t"), (Rows{{"50000", "1250025000"}}));
}

} // namespace
