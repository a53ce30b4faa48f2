#include "dbasefixture.h"
#include "filetesting.h"

#include "engine/files/commit/pendingrows.h"
#include "engine/testseam/testseam.h"
#include "engine/files/mapping/rowindex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

using engine::files::PendingRows;
using engine::files::RowIndex;

constexpr int rowCount = 3000;

// The system's temporary folder for the changes' temporary file, for as long as it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& dir)
    {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TemporaryFolder()
    {
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }

private:
    std::string old_;
};

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t bytes) { engine::testseam::setPendingMemoryBudget(bytes); }
    ~MemoryBudget() { engine::testseam::setPendingMemoryBudget(PendingRows::defaultMemoryBudget); }
};

// Open descriptors of this process that point into dir.
std::vector<std::string> descriptorsInto(const std::filesystem::path& dir)
{
    std::vector<std::string> targets;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(dir.string() + "/", 0) == 0)
            targets.push_back(target);
    }
    return targets;
}

void writeCsv(const TempDir& dir)
{
    std::string text = "id,name\r\n";
    for (int i = 1; i <= rowCount; ++i)
        text += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
    dir.write("t.csv", text);
}

void writeDbase(const TempDir& dir)
{
    dbasetest::TableLayout layout;
    layout.fields = {{"ID", 'N', 6}, {"NAME", 'C', 20}};
    for (int i = 1; i <= rowCount; ++i) {
        char record[28];
        std::snprintf(record, sizeof record, " %6d%-20s", i, ("name " + std::to_string(i)).c_str());
        layout.records.emplace_back(record);
    }
    writeFileBytes(dir.path() / "t.dbf", dbasetest::tableBytes(layout));
}

struct SpillCase {
    const char* name;
    const char* fileName;
    std::vector<std::string> statements; // within one transaction
};

std::ostream& operator<<(std::ostream& out, const SpillCase& c)
{
    return out << c.name;
}

struct Outcome {
    std::string file;
    Rows seen; // by the transaction before its commit
    std::vector<std::string> descriptors;
    std::vector<std::string> names;
};

// Runs the case in a fresh folder with the given budget for pending changes.
Outcome runCase(const SpillCase& c, std::size_t budget)
{
    TempDir dir;
    TempDir temporary;
    const TemporaryFolder tmpdir(temporary.path());
    const MemoryBudget memory(budget);
    if (std::string(c.fileName) == "t.csv")
        writeCsv(dir);
    else
        writeDbase(dir);
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    for (const std::string& sql : c.statements)
        run(*connection, sql);
    Outcome outcome;
    outcome.seen = rowsOf(*connection, "SELECT * FROM t");
    outcome.descriptors = descriptorsInto(temporary.path());
    outcome.names = namesIn(temporary.path());
    run(*connection, "COMMIT");
    outcome.file = fileBytes(dir.path() / c.fileName);
    EXPECT_EQ(descriptorsInto(temporary.path()), std::vector<std::string>());
    return outcome;
}

class PendingSpill : public testing::TestWithParam<SpillCase> {};

TEST_P(PendingSpill, BeyondTheBudgetGivesTheFileOfChangesInMemoryAndTheTemporaryFileHasNoName)
{
    const Outcome inMemory = runCase(GetParam(), PendingRows::defaultMemoryBudget);
    const Outcome spilled = runCase(GetParam(), 4096);
    EXPECT_EQ(inMemory.descriptors, std::vector<std::string>());
    ASSERT_EQ(spilled.descriptors.size(), 1u);
    EXPECT_TRUE(spilled.descriptors[0].ends_with("(deleted)")) << spilled.descriptors[0];
    EXPECT_EQ(spilled.names, std::vector<std::string>());
    EXPECT_EQ(spilled.seen, inMemory.seen);
    EXPECT_EQ(spilled.file, inMemory.file);
    EXPECT_NE(spilled.file.find("NAME 3000"), std::string::npos);
}

const std::vector<std::string> mixed = {
    "UPDATE t SET name = upper(name)",
    "SAVEPOINT a",
    "UPDATE t SET name = 'gone' WHERE cast(id AS integer) % 2 = 0",
    "DELETE FROM t WHERE cast(id AS integer) % 3 = 0",
    "INSERT INTO t SELECT id + 10000, 'new' FROM t WHERE cast(id AS integer) < 500",
    "ROLLBACK TO a",
    "DELETE FROM t WHERE cast(id AS integer) % 7 = 0",
    "INSERT INTO t SELECT id + 20000, 'added ' || id FROM t WHERE cast(id AS integer) < 900",
    "UPDATE t SET name = 'changed added' WHERE cast(id AS integer) > 20000 AND cast(id AS integer) % 2 = 1",
    "DELETE FROM t WHERE cast(id AS integer) > 20000 AND cast(id AS integer) % 4 = 0",
    "RELEASE a",
};

INSTANTIATE_TEST_SUITE_P(
    Transactions, PendingSpill,
    testing::Values(SpillCase{"CsvUpdateOfEveryRow", "t.csv", {"UPDATE t SET name = upper(name)"}},
                    SpillCase{"CsvUpdatesDeletesInsertsAndSavepoints", "t.csv", mixed},
                    SpillCase{"DbaseUpdatesDeletesInsertsAndSavepoints", "t.dbf", mixed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowIndex, HoldsWhatAMapHoldsForIdsInAnyOrder)
{
    std::mt19937 random(19);
    RowIndex index;
    std::map<std::int64_t, std::uint64_t> expected;
    for (std::int64_t id = 0; id < 20000; id += 2) { // in order, as a scan goes
        index.set(id, static_cast<std::uint64_t>(id) * 3);
        expected[id] = static_cast<std::uint64_t>(id) * 3;
    }
    for (int i = 0; i < 50000; ++i) { // then anywhere, some removed again
        const std::int64_t id = std::uniform_int_distribution<std::int64_t>(-10, 30000)(random);
        const std::uint64_t value = i % 5 == 0 ? RowIndex::none : static_cast<std::uint64_t>(i);
        index.set(id, value);
        if (value == RowIndex::none)
            expected.erase(id);
        else
            expected[id] = value;
    }
    std::map<std::int64_t, std::uint64_t> held;
    std::int64_t last = INT64_MIN;
    bool ordered = true;
    index.each([&](std::int64_t id, std::uint64_t value) {
        ordered = ordered && id > last;
        last = id;
        held[id] = value;
    });
    EXPECT_TRUE(ordered);
    EXPECT_EQ(held, expected);
    for (std::int64_t id = -10; id <= 30000; ++id) {
        const auto found = expected.find(id);
        ASSERT_EQ(index.find(id), found == expected.end() ? RowIndex::none : found->second) << id;
    }
}

} // namespace
