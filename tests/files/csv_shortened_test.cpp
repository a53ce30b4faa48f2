// Another program shortening a CSV file while it is mapped and being read:
// the read fails with a message, the process lives, the next read sees the
// file as it is now.
#include "filetesting.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::files::CsvTable;

namespace {

constexpr int rowCount = 2000; // about 200 KB: many pages

std::string rowText(int id)
{
    return std::to_string(id) + ",name " + std::to_string(id) + " " + std::string(80, 'x') + "\n";
}

std::string header()
{
    return "id,name\n";
}

// The header and rows 1 to count.
std::string firstRows(int count)
{
    std::string text = header();
    for (int id = 1; id <= count; ++id)
        text += rowText(id);
    return text;
}

// Truncates the file in place (the same file, as `> file` does) to keep
// bytes, then appends more.
void shortenInPlace(const std::filesystem::path& path, std::size_t keep, const std::string& more)
{
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(keep)), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << more;
}

const std::string changedMessage =
    "cannot read table 't.csv': the file was changed by another program while being read; run "
    "the statement again to read it as it is now";

struct ShortenCase {
    const char* name;
    std::size_t keep; // bytes of the file left in place
    std::string more; // written after them
    Rows rowsAfter;   // (id, name) of the file as it is then; empty: none checked
    std::size_t rowCountAfter;
};

std::ostream& operator<<(std::ostream& out, const ShortenCase& c)
{
    return out << c.name;
}

class CsvShortened : public testing::TestWithParam<ShortenCase> {};

// A value read as text; the ids read as integers.
std::string textOf(const engine::Value& v)
{
    return v.type == engine::ValueType::Integer ? std::to_string(v.integer) : std::string(v.bytes);
}

// The text of every (id, name) of the table as a fresh read gives them.
Rows readFresh(const std::filesystem::path& path)
{
    CsvTable table(path, ',', {});
    auto reader = table.read();
    Rows rows;
    while (reader->next())
        rows.push_back({textOf(reader->cell(0)), textOf(reader->cell(1))});
    return rows;
}

TEST_P(CsvShortened, ReadFailsAndTheNextReadSeesTheNewFile)
{
    const ShortenCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("t.csv", firstRows(rowCount));
    CsvTable table(path, ',', {});
    auto reader = table.read();
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(reader->next());
        ASSERT_EQ(textOf(reader->cell(0)), std::to_string(id));
    }
    shortenInPlace(path, c.keep, c.more);

    std::string message;
    int rowsRead = 3;
    try {
        while (reader->next()) {
            ++rowsRead;
            reader->cell(1);
        }
    } catch (const engine::Error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, changedMessage) << "after " << rowsRead << " rows";

    const Rows after = readFresh(path);
    EXPECT_EQ(after.size(), c.rowCountAfter);
    for (std::size_t i = 0; i < c.rowsAfter.size() && i < after.size(); ++i)
        EXPECT_EQ(after[after.size() - c.rowsAfter.size() + i], c.rowsAfter[i]);
}

INSTANTIATE_TEST_SUITE_P(
    InPlace, CsvShortened,
    testing::Values(
        ShortenCase{"EmptiedAndWrittenAnew", 0, header() + "1,fresh\n", {{"1", "fresh"}}, 1},
        ShortenCase{"CutBehindTheReader", firstRows(2).size(), "", {{"2", "name 2 " + std::string(80, 'x')}}, 2},
        ShortenCase{"CutPagesAheadOfTheReader", firstRows(1000).size(), "",
                    {{"1000", "name 1000 " + std::string(80, 'x')}}, 1000},
        // No page is lost: only the stamp tells, at the end of the scan.
        ShortenCase{"CutItsLastLineEnd", firstRows(rowCount).size() - 1, "",
                    {{std::to_string(rowCount), "name " + std::to_string(rowCount) + " " + std::string(80, 'x')}},
                    rowCount}),
    [](const testing::TestParamInfo<ShortenCase>& info) { return std::string(info.param.name); });

// Through SQL: a cursor mid-scan fails, the connection goes on, and the
// next statement reads the file afresh.
TEST(CsvShortenedThroughSql, ScanFailsAndTheNextStatementReadsTheNewFile)
{
    TempDir dir;
    const auto path = dir.write("t.csv", firstRows(rowCount));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 10));
    ASSERT_EQ(first.rowCount(), 10u);

    shortenInPlace(path, 0, header() + "7,seven\n8,eight\n");
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: " + changedMessage);
    cursor.reset();

    EXPECT_EQ(rowsOf(*c, "SELECT id, name FROM t"), (Rows{{"7", "seven"}, {"8", "eight"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM \"t.csv\""), (Rows{{"2"}}));
}

// A transaction that changed rows of the version read refuses to commit
// over the file another program shortened, and leaves it as they wrote it.
TEST(CsvShortenedThroughSql, CommitAfterShorteningIsRefused)
{
    TempDir dir;
    const auto path = dir.write("t.csv", firstRows(rowCount));
    auto c = connectFolder(dir);
    run(*c, "BEGIN");
    run(*c, "UPDATE t SET name = 'mine' WHERE id = '1500'");
    const std::string theirs = header() + "1,theirs\n";
    shortenInPlace(path, 0, theirs);
    EXPECT_EQ(engineError([&] { run(*c, "COMMIT"); }),
              "cannot run the statement: cannot write table 't.csv': another program changed "
              "the file since Tarnwick read it; nothing was written, so run the statement again "
              "on the file as it is now");
    EXPECT_EQ(fileBytes(path), theirs);
    EXPECT_EQ(rowsOf(*c, "SELECT id, name FROM t"), (Rows{{"1", "theirs"}}));
}

// A lost page of a mapping that is not a table's still ends the process, by
// the handler or default from before the guard's.
TEST(CsvShortenedDeathTest, OtherMappingsStillFaultAsBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const auto table = dir.write("t.csv", firstRows(10));
    const auto other = dir.write("other.bin", std::string(3 * 4096, 'x'));
    EXPECT_EXIT(
        {
            CsvTable guarded(table, ',', {});
            auto reader = guarded.read(); // the guard's handler is in place now
            const int fd = ::open(other.c_str(), O_RDONLY);
            auto* bytes = static_cast<volatile const char*>(
                ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0));
            if (::truncate(other.c_str(), 0) != 0)
                std::_Exit(2);
            std::_Exit(bytes[2 * 4096] == 'x' ? 3 : 4);
        },
        [](int status) {
            // SIGBUS by default; a sanitizer's handler, installed before ours, aborts.
            return WIFSIGNALED(status)
                && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT);
        },
        "");
}

} // namespace
