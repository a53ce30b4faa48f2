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

#include <functional>

using engine::files::openParadoxTable;
using engine::files::ReadAhead;
using engine::files::ReadAheadSettings;
using namespace pxfixture;

using testing_readahead::off;
using testing_readahead::ranges;
using testing_readahead::SettingsScope;

namespace {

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

// 150 records of every type, memos and blobs in the memo file, and
// `bytes` over field `field` of record `record` (from 1): by default the
// logical field of record 140 holding neither true nor false.
void writeEveryType(const std::filesystem::path& path, int record = 140, int field = 6,
                    const std::string& bytes = "\x85")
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
    const auto index = static_cast<std::size_t>(record - 1);
    std::size_t at = 2048 + index / perBlock * blockSize + 6 + index % perBlock * recordSize;
    for (std::size_t i = 0; i < static_cast<std::size_t>(field); ++i)
        at += static_cast<std::size_t>(everyType()[i].size);
    db.replace(at, bytes.size(), bytes);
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
            const SettingsScope scope(off());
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

struct SqlCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    std::string select;
    std::string failure; // where the statement fails, if it does
};

void PrintTo(const SqlCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParadoxReadAheadValues : public testing::TestWithParam<SqlCase> {};

// The values the workers decoded go to SQLite as they are; the statement
// gets the same rows, types, values and failure as from the reader alone.
TEST_P(ParadoxReadAheadValues, AreWhatTheReaderAloneGives)
{
    const SqlCase& c = GetParam();
    TempDir dir;
    c.write(dir.path() / "t.db");
    std::vector<std::string> alone;
    {
        const SettingsScope scope(off());
        alone = rowsThroughSql(dir, c.select, shown);
    }
    ASSERT_GT(alone.size(), 100u);
    if (c.failure.empty())
        EXPECT_EQ(alone.back().find("failed"), std::string::npos) << alone.back();
    else
        EXPECT_NE(alone.back().find(c.failure), std::string::npos) << alone.back();
    for (const std::size_t bytes : {1, 12000})
        for (const int workers : {1, 3}) {
            const SettingsScope scope(ranges(bytes, workers));
            EXPECT_EQ(rowsThroughSql(dir, c.select, shown), alone)
                << "ranges of " << bytes << " bytes, " << workers << " workers";
        }
    EXPECT_EQ(ReadAhead::running(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ParadoxReadAheadValues,
    testing::Values(
        SqlCase{"EveryTypeAndAFailingLogical", [](const auto& path) { writeEveryType(path); }, "SELECT * FROM t",
                "record 140, field 'ok'"},
        SqlCase{"EveryTypeButTheLogical", [](const auto& path) { writeEveryType(path); },
                "SELECT name, born, qty, big, price, note, pic, at, stamp, id, bcd, raw FROM t", ""},
        SqlCase{"DateBeforeTheFirstDay",
                [](const auto& path) { writeEveryType(path, 120, 1, std::string("\x01\0\0\0", 4)); },
                "SELECT * FROM t", "record 120, field 'born'"}),
    [](const testing::TestParamInfo<SqlCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: interrupted");
    cursor.reset();
    EXPECT_EQ(ReadAhead::running(), 0);
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t"), (Rows{{"30000", "450015000"}}));
}

} // namespace
