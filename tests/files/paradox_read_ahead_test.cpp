// Paradox tables read ahead on worker threads give the same rows, values
// and failures as the reader alone, whichever columns a statement asks for
// and however the ranges of blocks fall; Esc stops the workers.
#include "filetesting.h"
#include "paradoxtesting.h"

#include "readaheadsettings.h"

#include "engine/error.h"
#include "engine/files/paradox/paradoxtable.h"
#include "engine/files/text/valuetext.h"
#include "engine/files/vtab/readahead.h"

#include <gtest/gtest.h>

using engine::files::openParadoxTable;
using engine::files::ReadAhead;
using engine::files::ReadAheadSettings;
using namespace pxfixture;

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

std::string shown(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return "NULL";
    case engine::ValueType::Integer:
        return "i:" + std::to_string(v.integer);
    case engine::ValueType::Real:
        return "r:" + engine::files::textOfReal(v.real);
    case engine::ValueType::Blob:
        return "b:" + std::to_string(v.bytes.size()) + ":" + std::string(v.bytes);
    default:
        return "t:" + std::string(v.bytes);
    }
}

// Which cells a reading asks for.
enum class Asks { Everything, AllButTheLogical, OneColumnThenAllOfSome, Nothing };

// Every record's id and the cells asked for, then the failure, if any.
std::vector<std::string> readAll(const std::filesystem::path& path, Asks asks)
{
    std::vector<std::string> seen;
    try {
        auto table = openParadoxTable(path, {});
        const int columns = static_cast<int>(table->fields().size());
        auto reader = table->read();
        for (int record = 0; reader->next(); ++record) {
            std::string line = std::to_string(reader->recordId());
            for (int c = 0; c < columns; ++c) {
                const bool asked = asks == Asks::Everything || (asks == Asks::AllButTheLogical && c != 6)
                    || (asks == Asks::OneColumnThenAllOfSome && (c == 0 || record % 7 == 3));
                if (asked)
                    line += " | " + shown(reader->cell(c));
            }
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

// 150 records of every type, memos and blobs in the memo file, and the
// logical field of record 140 holding neither true nor false.
void writeEveryType(const std::filesystem::path& path)
{
    std::vector<Row> rows;
    for (int i = 0; i < 50; ++i)
        for (const Row& row : everyTypeRows())
            rows.push_back(row);
    writeTable(path, everyType(), rows);
    std::string db = fileBytes(path);
    const std::size_t blockSize = static_cast<unsigned char>(db[5]) * std::size_t{1024};
    const std::size_t recordSize = 166;
    const std::size_t perBlock = (blockSize - 6) / recordSize;
    const std::size_t index = 140 - 1;
    std::size_t at = 2048 + index / perBlock * blockSize + 6 + index % perBlock * recordSize;
    for (std::size_t i = 0; i < 6; ++i)
        at += static_cast<std::size_t>(everyType()[i].size);
    db[at] = '\x85';
    writeFileBytes(path, db);
}

TEST(ParadoxReadAhead, ReadsWhatTheReaderAloneReads)
{
    TempDir dir;
    const auto path = dir.path() / "t.db";
    writeEveryType(path);
    for (const Asks asks : {Asks::Everything, Asks::AllButTheLogical, Asks::OneColumnThenAllOfSome, Asks::Nothing}) {
        std::vector<std::string> alone;
        {
            ReadAheadSettings off;
            off.enabled = false;
            const SettingsScope scope(off);
            alone = readAll(path, asks);
        }
        ASSERT_GT(alone.size(), 100u);
        for (const std::size_t bytes : {1, 5000, 12000, 70000})
            for (const int workers : {1, 3}) {
                const SettingsScope scope(ranges(bytes, workers));
                EXPECT_EQ(readAll(path, asks), alone)
                    << "ranges of " << bytes << " bytes, " << workers << " workers, asks "
                    << static_cast<int>(asks);
            }
    }
    EXPECT_EQ(ReadAhead::running(), 0);
}

TEST(ParadoxReadAhead, TheFailureIsTheReadersOwn)
{
    TempDir dir;
    const auto path = dir.path() / "t.db";
    writeEveryType(path);
    const SettingsScope scope(ranges(1, 3));
    EXPECT_EQ(readAll(path, Asks::Everything).back(),
              "failed: cannot read table 't.db': record 140, field 'ok': it holds 133, neither true nor false");
    EXPECT_EQ(readAll(path, Asks::AllButTheLogical).size(), 150u);
}

// Esc in the middle of a statement read ahead: it fails as interrupted, the
// workers end, and the next statement reads the table whole.
TEST(ParadoxReadAheadThroughSql, EscStopsTheStatementAndItsWorkers)
{
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    std::vector<Row> rows;
    for (long i = 1; i <= 30000; ++i)
        rows.push_back({i, std::string("name ") + std::to_string(i)});
    writeTable(dir.path() / "t.db", {{"id", pxfLong, 4}, {"name", pxfAlpha, 20}}, rows, {866, false});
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
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t"), (Rows{{"30000", "450015000"}}));
}

} // namespace
