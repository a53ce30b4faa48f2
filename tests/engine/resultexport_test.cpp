// Saving a result as delimited text: how each value is written, and the file
// that appears only once the whole result is in it.

#include "engine/error.h"
#include "engine/results/delimitedtext.h"
#include "engine/results/resultcache.h"
#include "engine/results/resultexport.h"

#include "filebytes.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using engine::Value;

struct ValueCase {
    const char* name;
    Value value;
    std::string csv;
    std::string tsv;
};

Value decimalValue(std::string_view text)
{
    Value v;
    v.type = engine::ValueType::Decimal;
    v.bytes = text;
    return v;
}

class WrittenValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(WrittenValue, AsTheEngineGaveIt)
{
    const ValueCase& c = GetParam();
    std::string csv, tsv;
    engine::DelimitedText(',').appendValue(c.value, csv);
    engine::DelimitedText('\t').appendValue(c.value, tsv);
    EXPECT_EQ(csv, c.csv);
    EXPECT_EQ(tsv, c.tsv);
}

INSTANTIATE_TEST_SUITE_P(Values, WrittenValue, ::testing::Values(
    ValueCase{"Null", Value{}, "", ""},
    ValueCase{"EmptyText", engine::textValue(""), "\"\"", "\"\""},
    ValueCase{"PlainText", engine::textValue("Zürich 東京"), "Zürich 東京", "Zürich 東京"},
    ValueCase{"Comma", engine::textValue("a,b"), "\"a,b\"", "a,b"},
    ValueCase{"Tab", engine::textValue("a\tb"), "a\tb", "\"a\tb\""},
    ValueCase{"Quotes", engine::textValue("say \"hi\""), "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
    ValueCase{"LineBreaks", engine::textValue("a\r\nb"), "\"a\r\nb\"", "\"a\r\nb\""},
    ValueCase{"TextOfANumeral", engine::textValue("007"), "007", "007"},
    ValueCase{"Integer", engine::integerValue(std::numeric_limits<std::int64_t>::min()),
              "-9223372036854775808", "-9223372036854775808"},
    ValueCase{"RealKeepsEveryDigit", engine::realValue(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004"},
    ValueCase{"WholeRealStaysReal", engine::realValue(3.0), "3.0", "3.0"},
    ValueCase{"NegativeZero", engine::realValue(-0.0), "-0.0", "-0.0"},
    ValueCase{"LargeReal", engine::realValue(1e300), "1e+300", "1e+300"},
    ValueCase{"Infinity", engine::realValue(-std::numeric_limits<double>::infinity()), "-Inf", "-Inf"},
    ValueCase{"Numeric", decimalValue("12.50"), "12.50", "12.50"},
    ValueCase{"Blob", engine::blobValue(std::string_view("\x00\xff\x10", 3)), "00ff10", "00ff10"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cursor over rows of an integer and a text, n of them.
class CountingCursor : public engine::Cursor {
public:
    explicit CountingCursor(std::size_t rows) : rows_(rows) {}
    const std::vector<engine::Column>& columns() const override { return columns_; }
    bool fetch(engine::RowBatch& batch, std::size_t maxRows) override
    {
        if (failAt && next_ >= *failAt)
            throw engine::Error("disk I/O error");
        for (std::size_t n = 0; n < maxRows && next_ < rows_; ++n, ++next_) {
            batch.beginRow();
            batch.addInteger(std::int64_t(next_));
            const std::string text = "row, " + std::to_string(next_);
            batch.addText(text.data(), text.size());
        }
        return next_ < rows_;
    }
    bool atEnd() const override { return next_ >= rows_; }
    void close() override { next_ = rows_; }

    std::optional<std::size_t> failAt;

private:
    std::vector<engine::Column> columns_{{"id"}, {"name, full"}};
    std::size_t rows_;
    std::size_t next_ = 0;
};

std::string expectedText(std::size_t rows)
{
    std::string text = "id,\"name, full\"\r\n";
    for (std::size_t i = 0; i < rows; ++i)
        text += std::to_string(i) + ",\"row, " + std::to_string(i) + "\"\r\n";
    return text;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SaveResult : public ::testing::Test {
protected:
    // A cache whose small budget sends most batches to its spill file.
    ResultCache& cacheOf(std::size_t rows, std::size_t readFirst, std::size_t budget = 64u << 10)
    {
        auto source = std::make_unique<CountingCursor>(rows);
        cursor = source.get();
        cache = std::make_unique<ResultCache>(std::move(source), budget);
        cache->fetchMore(readFirst);
        return *cache;
    }
    bool save(ResultCache& result, const fs::path& path)
    {
        return engine::saveResult(result, path, ',', stop, written);
    }

    TempDir dir;
    CountingCursor* cursor = nullptr;
    std::unique_ptr<ResultCache> cache;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> written{0};
};

// The rows read before (in memory and spilled) and the rest read on from the
// cursor, each once and in order; the cache holds them all afterwards.
TEST_F(SaveResult, WritesTheRowsReadAndTheRestOfTheCursor)
{
    for (const std::size_t readFirst : {std::size_t(0), std::size_t(1000), std::size_t(20000)}) {
        SCOPED_TRACE(readFirst);
        written = 0;
        ResultCache& result = cacheOf(20000, readFirst);
        ASSERT_TRUE(save(result, dir / "out.csv"));
        EXPECT_EQ(fileBytes(dir / "out.csv"), expectedText(20000));
        EXPECT_EQ(written, 20000u);
        EXPECT_TRUE(result.atEnd());
        EXPECT_EQ(result.rowCount(), 20000u);
        EXPECT_GT(result.spilledBytes(), 0u);
        EXPECT_EQ(result.value(19999, 0).integer, 19999);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
    }
}

TEST_F(SaveResult, AnEmptyResultIsItsTitles)
{
    ASSERT_TRUE(save(cacheOf(0, 10), dir / "out.csv"));
    EXPECT_EQ(fileBytes(dir / "out.csv"), expectedText(0));
}

TEST_F(SaveResult, ReplacesAFileKeepingItsMode)
{
    writeFileBytes(dir / "out.csv", "old");
    ASSERT_EQ(::chmod((dir / "out.csv").c_str(), 0640), 0);
    ASSERT_TRUE(save(cacheOf(10, 0), dir / "out.csv"));
    EXPECT_EQ(fileBytes(dir / "out.csv"), expectedText(10));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveResult, ANewFileHasTheModeTheUmaskLeaves)
{
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(save(cacheOf(10, 0), dir / "out.csv"));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SaveResult, StoppedItLeavesNoFileAndTheOldOneAsItWas)
{
    writeFileBytes(dir / "out.csv", "old");
    stop = true;
    EXPECT_FALSE(save(cacheOf(20000, 100), dir / "out.csv"));
    EXPECT_EQ(fileBytes(dir / "out.csv"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

// A write that the file size limit stops, as a full disk would (the cache
// holds the rows in memory, so only the saved file meets the limit).
TEST_F(SaveResult, AFailedWriteLeavesTheOldFile)
{
    writeFileBytes(dir / "out.csv", "old");
    ResultCache& result = cacheOf(200000, 100, ResultCache::defaultMemoryBudget);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 256 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    try {
        save(result, dir / "out.csv");
    } catch (const engine::SaveError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "cannot save the result to 'out.csv': cannot write it: File too large");
    EXPECT_EQ(fileBytes(dir / "out.csv"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST_F(SaveResult, AFailedReadOfTheResultLeavesNoFile)
{
    ResultCache& result = cacheOf(20000, 100);
    cursor->failAt = 5000;
    EXPECT_THROW(save(result, dir / "out.csv"), engine::Error);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

struct RefusedCase {
    const char* name;
    void (*make)(const fs::path& path);
    std::string message;
};

class RefusedTarget : public SaveResult, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTarget, IsNotWritten)
{
    const fs::path path = dir / "out.csv";
    GetParam().make(path);
    std::string message;
    try {
        save(cacheOf(10, 0), path);
    } catch (const engine::SaveError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, GetParam().message);
    EXPECT_EQ(namesIn(dir.path()).size(), fs::exists(dir / "target") ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTarget, ::testing::Values(
    RefusedCase{"SymbolicLink",
                [](const fs::path& p) {
                    writeFileBytes(p.parent_path() / "target", "t");
                    fs::create_symlink("target", p);
                },
                "cannot save the result to 'out.csv': it is a symbolic link; choose the file it leads to"},
    RefusedCase{"Folder", [](const fs::path& p) { fs::create_directory(p); },
                "cannot save the result to 'out.csv': it is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
