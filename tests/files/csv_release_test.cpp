// The mapping of a CSV file's replaced version is released after a commit,
// also when it is large enough to be unmapped on a thread of its own.
#include "filetesting.h"

#include "engine/files/csv/csvtable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// How many mappings of this process name the file as deleted (a version
// that a commit renamed another over).
int deletedMappingsOf(const std::filesystem::path& path)
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(path.string() + " (deleted)") != std::string::npos)
            ++count;
    return count;
}

bool releasedWithin(const std::filesystem::path& path, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (deletedMappingsOf(path) > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CsvRelease : public testing::TestWithParam<int> {};

TEST_P(CsvRelease, ReplacedVersionIsUnmapped)
{
    const int rows = GetParam();
    TempDir dir;
    std::string text = "id,name\n";
    for (int id = 1; id <= rows; ++id)
        text += std::to_string(id) + "," + std::string(90, 'n') + "\n";
    const auto path = dir.write("t.csv", text);
    auto c = connectFolder(dir);
    for (int round = 1; round <= 3; ++round) {
        const std::string name = "round " + std::to_string(round);
        run(*c, "UPDATE t SET name = '" + name + "' WHERE id = '2'");
        EXPECT_TRUE(releasedWithin(path, std::chrono::seconds(10))) << name;
        EXPECT_EQ(rowsOf(*c, "SELECT count(*), max(CASE WHEN id = '2' THEN name END) FROM t"),
                  (Rows{{std::to_string(rows), name}}));
    }
}

// About 10 KB (unmapped at once) and 10 MB (unmapped on the thread).
INSTANTIATE_TEST_SUITE_P(Sizes, CsvRelease, testing::Values(100, 100000),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 1000 ? std::string("Small") : std::string("Large");
                         });

} // namespace

namespace {

// A scan gives back the pages it passed. What SQLite keeps of an early row
// (a bare column beside max()), a second reader far behind the first, and
// a write that copies the file afterwards all read the file's own bytes.
TEST(CsvScanRelease, PagesGivenBackReadAgain)
{
    TempDir dir;
    std::string text = "id,name,city\n1,zzz first,Tver\n";
    const int rows = 200000; // about 10 MB: past the 8 MB after which pages go back
    for (int id = 2; id <= rows; ++id)
        text += std::to_string(id) + "," + std::string(40, 'a') + ",Omsk\n";
    const auto path = dir.write("t.csv", text);
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT max(name), city, id FROM t"), (Rows{{"zzz first", "Tver", "1"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(a.id) FROM t a JOIN t b ON b.id = a.id + 1 "
                         "WHERE a.id % 50000 = 0"),
              (Rows{{"3", "300000"}}));

    engine::files::CsvTable table(path, ',', {});
    auto ahead = table.read();
    auto behind = table.read();
    ASSERT_TRUE(behind->next());
    std::int64_t sum = 0;
    while (ahead->next())
        sum += ahead->cell(0).integer;
    EXPECT_EQ(sum, std::int64_t{rows} * (rows + 1) / 2);
    EXPECT_EQ(std::string(behind->cell(1).bytes), "zzz first");
    ASSERT_TRUE(behind->next());
    EXPECT_EQ(behind->cell(0).integer, 2);

    run(*c, "UPDATE t SET city = 'Perm' WHERE id = " + std::to_string(rows));
    text.replace(text.size() - 5, 4, "Perm");
    EXPECT_EQ(fileBytes(path), text);
}

} // namespace
