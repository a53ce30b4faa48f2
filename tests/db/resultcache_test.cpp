#include "engine/results/resultcache.h"
#include "engine/testseam/testseam.h"

#include "addresssanitizer.h"
#include "tempdir.h"

#include "engine/config.h"
#include "engine/engine.h"
#include "engine/error.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {


constexpr std::size_t smallBudget = 64u << 10;

// What row `row`, column `column` of the generated result holds: every type,
// empty and multibyte text, blobs with zero bytes, and now and then a text
// larger than a whole batch.
struct Expected {
    engine::ValueType type = engine::ValueType::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

Expected expectedValue(std::size_t row, int column)
{
    Expected e;
    const auto i = static_cast<std::int64_t>(row);
    switch (column) {
    case 0:
        e.type = engine::ValueType::Integer;
        e.integer = i * 7 - 3;
        break;
    case 1:
        e.type = engine::ValueType::Text;
        if (row % 1000 == 999)
            e.bytes = std::string(9000, 'x') + std::to_string(row);
        else if (row % 3 == 1)
            e.bytes = "Zürich №" + std::to_string(row) + " 東京";
        else if (row % 3 == 2)
            e.bytes = "row " + std::to_string(row);
        break; // row % 3 == 0: the empty text
    case 2:
        if (row % 5 != 0) {
            e.type = engine::ValueType::Real;
            e.real = static_cast<double>(i) * 0.25 - 1e9;
        }
        break;
    case 3:
        if (row % 3 != 0) {
            e.type = engine::ValueType::Blob;
            for (std::size_t k = 0; k < row % 17; ++k)
                e.bytes.push_back(static_cast<char>((row + k) % 256));
        }
        break;
    }
    return e;
}

::testing::AssertionResult holds(const engine::Value& v, const Expected& e)
{
    if (v.type != e.type)
        return ::testing::AssertionFailure() << "type " << int(v.type) << ", expected " << int(e.type);
    bool same = true;
    switch (e.type) {
    case engine::ValueType::Null: break;
    case engine::ValueType::Integer: same = v.integer == e.integer; break;
    case engine::ValueType::Real: same = v.real == e.real; break;
    case engine::ValueType::Text:
    case engine::ValueType::Blob:
    case engine::ValueType::Decimal: same = v.bytes == e.bytes; break;
    }
    if (!same)
        return ::testing::AssertionFailure() << "value differs";
    return ::testing::AssertionSuccess();
}

// Checks the rows in the given order; reports the first row that differs.
::testing::AssertionResult rowsHold(ResultCache& cache, const std::vector<std::size_t>& order,
                                    Expected (*expected)(std::size_t, int))
{
    for (std::size_t row : order)
        for (int c = 0; c < cache.columnCount(); ++c) {
            auto result = holds(cache.value(row, c), expected(row, c));
            if (!result)
                return result << " at row " << row << ", column " << c;
        }
    return ::testing::AssertionSuccess();
}

std::vector<std::size_t> forwards(std::size_t n)
{
    std::vector<std::size_t> rows(n);
    for (std::size_t i = 0; i < n; ++i)
        rows[i] = i;
    return rows;
}

std::vector<std::size_t> backwards(std::size_t n)
{
    auto rows = forwards(n);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<std::size_t> shuffled(std::size_t n)
{
    auto rows = forwards(n);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(12345));
    return rows;
}

// What the test can see of a cursor that the cache owns.
struct CursorLog {
    std::size_t fetchCalls = 0;
    std::size_t rowsDelivered = 0;
    bool closed = false;
};

// A cursor over `rows` generated rows; fails when it reaches failAt.
class GeneratedCursor : public engine::Cursor {
public:
    GeneratedCursor(std::size_t rows, CursorLog& log, std::optional<std::size_t> failAt = {})
        : rows_(rows), failAt_(failAt), log_(log)
    {
    }

    const std::vector<engine::Column>& columns() const override { return columns_; }

    bool fetch(engine::RowBatch& batch, std::size_t maxRows) override
    {
        ++log_.fetchCalls;
        for (std::size_t n = 0; n < maxRows && !atEnd(); ++n, ++next_) {
            if (failAt_ && next_ == *failAt_)
                throw engine::Error("disk I/O error");
            append(batch, next_);
            ++log_.rowsDelivered;
        }
        return !atEnd();
    }

    bool atEnd() const override { return log_.closed || next_ >= rows_; }
    void close() override { log_.closed = true; }

private:
    static void append(engine::RowBatch& batch, std::size_t row)
    {
        batch.beginRow();
        for (int c = 0; c < 4; ++c) {
            const Expected e = expectedValue(row, c);
            switch (e.type) {
            case engine::ValueType::Null: batch.addNull(); break;
            case engine::ValueType::Integer: batch.addInteger(e.integer); break;
            case engine::ValueType::Real: batch.addReal(e.real); break;
            case engine::ValueType::Text: batch.addText(e.bytes.data(), e.bytes.size()); break;
            case engine::ValueType::Blob: batch.addBlob(e.bytes.data(), e.bytes.size()); break;
            case engine::ValueType::Decimal: batch.addDecimal(e.bytes.data(), e.bytes.size()); break;
            }
        }
    }

    std::vector<engine::Column> columns_{{"id"}, {"name"}, {"amount"}, {"data"}};
    std::size_t rows_;
    std::size_t next_ = 0;
    std::optional<std::size_t> failAt_;
    CursorLog& log_;
};

TEST(ResultCache, ReadsOnlyTheRowsAskedFor)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(25, log));
    EXPECT_EQ(cache.columnCount(), 4);
    EXPECT_EQ(cache.columns()[1].name, "name");
    EXPECT_EQ(cache.rowCount(), 0u);
    EXPECT_EQ(log.rowsDelivered, 0u);

    EXPECT_EQ(cache.fetchMore(10), 10u);
    EXPECT_EQ(cache.rowCount(), 10u);
    EXPECT_EQ(log.rowsDelivered, 10u);
    EXPECT_FALSE(cache.atEnd());

    EXPECT_EQ(cache.fetchMore(100), 15u);
    EXPECT_TRUE(cache.atEnd());
    EXPECT_EQ(cache.fetchMore(100), 0u);
    EXPECT_EQ(cache.rowCount(), 25u);
    EXPECT_TRUE(rowsHold(cache, forwards(25), expectedValue));
}

TEST(ResultCache, EmptyResult)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(0, log));
    EXPECT_EQ(cache.fetchMore(50), 0u);
    EXPECT_TRUE(cache.atEnd());
    cache.fetchAll();
    EXPECT_EQ(cache.rowCount(), 0u);
    EXPECT_EQ(cache.memoryBytes(), 0u);
    EXPECT_THROW(cache.value(0, 0), std::out_of_range);
}

// Uneven steps put batch borders everywhere; values on both sides of each
// border must come from the right batch.
TEST(ResultCache, ValuesAcrossBatchBordersInUnevenSteps)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(5000, log), ResultCache::defaultMemoryBudget);
    const std::size_t steps[] = {1, 7, 300, 2, 1000, 13};
    std::size_t total = 0;
    for (std::size_t i = 0; total < 5000; ++i) {
        const std::size_t step = steps[i % std::size(steps)];
        const std::size_t expected = std::min(step, 5000 - total);
        ASSERT_EQ(cache.fetchMore(step), expected);
        total += expected;
        // The newest rows and the one before the step are readable at once.
        ASSERT_TRUE(rowsHold(cache, {total - expected, total - 1}, expectedValue));
        if (total > expected) {
            ASSERT_TRUE(rowsHold(cache, {total - expected - 1}, expectedValue));
        }
    }
    EXPECT_TRUE(cache.atEnd());
    EXPECT_EQ(cache.spilledBytes(), 0u);
    EXPECT_TRUE(rowsHold(cache, shuffled(5000), expectedValue));
}

TEST(ResultCache, FetchAllReadsInLargeBatches)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(200000, log), ResultCache::defaultMemoryBudget);
    cache.fetchAll();
    EXPECT_TRUE(cache.atEnd());
    EXPECT_EQ(cache.rowCount(), 200000u);
    // Hundreds of rows per call at the least, not a call per row.
    EXPECT_LT(log.fetchCalls, 200000u / 500);
    EXPECT_TRUE(rowsHold(cache, {0, 1, 99999, 199998, 199999}, expectedValue));
}

struct SpillCase {
    const char* name;
    std::vector<std::size_t> (*order)(std::size_t);
};

class SpilledResult : public ::testing::TestWithParam<SpillCase> {};

// A result many times the budget: what is read back from the file equals
// what was written, in any order, and memory stays within the budget.
TEST_P(SpilledResult, ReadsBackEveryValueWithinTheBudget)
{
    const std::size_t rows = 20000;
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(rows, log), smallBudget);
    cache.fetchAll();
    ASSERT_EQ(cache.rowCount(), rows);
    EXPECT_GT(cache.spilledBytes(), 4 * smallBudget);
    EXPECT_LE(cache.memoryBytes(), smallBudget);

    const auto order = GetParam().order(rows);
    for (std::size_t start = 0; start < rows; start += 1000) {
        const std::vector<std::size_t> part(order.begin() + start, order.begin() + start + 1000);
        ASSERT_TRUE(rowsHold(cache, part, expectedValue));
        // Large rows form batches above the target size; one of them may sit
        // in memory beside the budget.
        ASSERT_LE(cache.memoryBytes(), smallBudget + 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(, SpilledResult,
                         ::testing::Values(SpillCase{"Forwards", forwards},
                                           SpillCase{"Backwards", backwards},
                                           SpillCase{"RandomOrder", shuffled}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Open descriptors of this process that point into dir.
QStringList descriptorsInto(const QString& dir)
{
    QStringList targets;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(dir + "/"))
            targets << target;
    }
    return targets;
}

TEST(ResultCache, SpillFileHasNoNameInTheTempDirectory)
{
    TempDir temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const auto entries = [&] {
        return QDir(temp.folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    {
        CursorLog log;
        ResultCache cache(std::make_unique<GeneratedCursor>(20000, log), smallBudget);
        cache.fetchAll();
        ASSERT_GT(cache.spilledBytes(), 0u);
        EXPECT_EQ(entries(), QStringList());
        const QStringList open = descriptorsInto(temp.folder());
        ASSERT_EQ(open.size(), 1) << open.join(", ").toStdString();
        EXPECT_TRUE(open.front().endsWith("(deleted)")) << open.front().toStdString();
        EXPECT_TRUE(rowsHold(cache, backwards(20000), expectedValue));
    }
    EXPECT_EQ(descriptorsInto(temp.folder()), QStringList());
    EXPECT_EQ(entries(), QStringList());
}

TEST(ResultCache, SpillDirectoryThatCannotBeUsedIsAClearFailure)
{
    const ScopedEnv tmpdir("TMPDIR", "/nonexistent/tarnwick");
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(20000, log), smallBudget);
    try {
        cache.fetchAll();
        FAIL() << "spilling into a missing directory succeeded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "cannot create the temporary file for a result in "
                               "'/nonexistent/tarnwick': No such file or directory");
    }
}

TEST(ResultCache, CursorFailureEndsTheResultAtTheRowsReadBefore)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(1000, log, 300), smallBudget);
    EXPECT_EQ(cache.fetchMore(200), 200u);
    EXPECT_THROW(cache.fetchMore(200), engine::Error);
    EXPECT_TRUE(cache.atEnd());
    EXPECT_EQ(cache.fetchMore(200), 0u);
    // Rows of fetch calls that completed before the failure stay readable.
    EXPECT_GE(cache.rowCount(), 200u);
    EXPECT_LT(cache.rowCount(), 300u + 1);
    EXPECT_TRUE(rowsHold(cache, forwards(cache.rowCount()), expectedValue));
}

TEST(ResultCache, CloseStopsTheCursorAndKeepsTheRowsRead)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(1000, log));
    cache.fetchMore(40);
    cache.close();
    EXPECT_TRUE(log.closed);
    EXPECT_TRUE(cache.atEnd());
    EXPECT_EQ(cache.fetchMore(10), 0u);
    EXPECT_EQ(log.rowsDelivered, 40u);
    EXPECT_TRUE(rowsHold(cache, backwards(40), expectedValue));
}

TEST(ResultCache, ValueOutsideTheRowsReadIsRefused)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(10, log));
    cache.fetchMore(5);
    EXPECT_THROW(cache.value(5, 0), std::out_of_range);
    EXPECT_THROW(cache.value(0, 4), std::out_of_range);
    EXPECT_THROW(cache.value(0, -1), std::out_of_range);
}

// The same through the real SQLite driver: a table made by the test.
Expected sqliteValue(std::size_t row, int column)
{
    const auto id = static_cast<std::int64_t>(row) + 1;
    Expected e;
    switch (column) {
    case 0: e.type = engine::ValueType::Integer; e.integer = id; break;
    case 1:
        e.type = engine::ValueType::Text;
        e.bytes = id % 3 == 0 ? std::string() : "naïve " + std::to_string(id);
        break;
    case 2:
        if (id % 4 != 0) {
            e.type = engine::ValueType::Real;
            e.real = static_cast<double>(id) * 0.5;
        }
        break;
    case 3: e.type = engine::ValueType::Blob; e.bytes = "b" + std::to_string(id); break;
    }
    return e;
}

TEST(ResultCache, SpillBudgetMarksTheFileFullAndReadingOnStillWorks)
{
    CursorLog log;
    ResultCache cache(std::make_unique<GeneratedCursor>(20000, log), smallBudget, 4 * smallBudget);
    while (!cache.spillFull() && !cache.atEnd())
        cache.fetchBatch();
    EXPECT_TRUE(cache.spillFull());
    EXPECT_FALSE(cache.atEnd());
    EXPECT_GE(cache.spilledBytes(), 4 * smallBudget);
    EXPECT_LT(cache.spilledBytes(), 5 * smallBudget);

    cache.fetchAll();
    EXPECT_EQ(cache.rowCount(), 20000u);
    EXPECT_TRUE(rowsHold(cache, shuffled(20000), expectedValue));
}

// One column; row hugeRow holds a blob of hugeBytes, every other row "row N".
class HugeValueCursor : public engine::Cursor {
public:
    HugeValueCursor(std::size_t rows, std::size_t hugeRow, std::size_t hugeBytes)
        : rows_(rows), hugeRow_(hugeRow), hugeBytes_(hugeBytes)
    {
    }
    const std::vector<engine::Column>& columns() const override { return columns_; }
    bool fetch(engine::RowBatch& batch, std::size_t maxRows) override
    {
        for (std::size_t n = 0; n < maxRows && !atEnd(); ++n, ++next_) {
            batch.beginRow();
            if (next_ == hugeRow_) {
                const std::string huge(hugeBytes_, 'h');
                batch.addBlob(huge.data(), huge.size());
            } else {
                const std::string text = "row " + std::to_string(next_);
                batch.addText(text.data(), text.size());
            }
        }
        return !atEnd();
    }
    bool atEnd() const override { return next_ >= rows_; }
    void close() override { next_ = rows_; }

private:
    std::vector<engine::Column> columns_{{"v"}};
    std::size_t rows_, hugeRow_, hugeBytes_;
    std::size_t next_ = 0;
};

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A value far larger than the budget goes to the file, is held once while
// its row is shown, and leaves nothing behind in memory afterwards.
TEST(ResultCache, AValueLargerThanTheBudgetIsHeldOnlyWhileShown)
{
    constexpr std::size_t huge = 64u << 20;
    const std::size_t residentBefore = residentBytes();
    ResultCache cache(std::make_unique<HugeValueCursor>(3000, 1500, huge), smallBudget);
    cache.fetchAll();
    EXPECT_LE(cache.memoryBytes(), smallBudget);
    EXPECT_GT(cache.spilledBytes(), huge);
    if (!addressSanitized) {
        EXPECT_LT(residentBytes(), residentBefore + huge / 2) << "the batch that held the value was kept";
    }

    EXPECT_EQ(cache.value(1500, 0).bytes.size(), huge);
    EXPECT_LE(cache.memoryBytes(), smallBudget + huge + 4096);

    EXPECT_EQ(cache.value(10, 0).bytes, "row 10");
    EXPECT_EQ(cache.value(2999, 0).bytes, "row 2999");
    EXPECT_LE(cache.memoryBytes(), smallBudget);
    if (!addressSanitized) {
        EXPECT_LT(residentBytes(), residentBefore + huge / 2) << "the value stayed in memory";
    }
}

TEST(ResultCache, SqliteResultSpilledAndReadBackRunsTheStatementOnce)
{
    TempDir temp;
    const auto config = engine::Config::fromText(
        "[DATA1]\nDRIVER = SQLITE\nPATH = " + temp.path().string() + "\nDATABASE NAME = big.db\n",
        "test.conf");
    auto connection = engine::connect(config, "DATA1", {});
    connection->prepare("CREATE TABLE big(id INTEGER, name TEXT, amount REAL, data BLOB)")->execute();
    connection->prepare(
        "INSERT INTO big WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 30000) "
        "SELECT id, CASE WHEN id % 3 = 0 THEN '' ELSE 'naïve ' || id END, "
        "CASE WHEN id % 4 = 0 THEN NULL ELSE id * 0.5 END, CAST('b' || id AS BLOB) FROM n")
        ->execute();

    const auto before = engine::testseam::executionCount();
    {
        ResultCache cache(connection->prepare("SELECT * FROM big ORDER BY id")->open(), smallBudget);
        ASSERT_EQ(cache.columnCount(), 4);
        EXPECT_EQ(cache.columns()[3].name, "data");
        cache.fetchMore(100);
        EXPECT_TRUE(rowsHold(cache, forwards(100), sqliteValue));
        cache.fetchAll();
        EXPECT_EQ(cache.rowCount(), 30000u);
        EXPECT_GT(cache.spilledBytes(), 0u);
        EXPECT_TRUE(rowsHold(cache, backwards(30000), sqliteValue));
        EXPECT_TRUE(rowsHold(cache, shuffled(30000), sqliteValue));
        EXPECT_LE(cache.memoryBytes(), smallBudget);
    }
    EXPECT_EQ(engine::testseam::executionCount() - before, 1u);
}

} // namespace
