// A memo file whose dead values (those no record refers to any more) come
// to outweigh its live ones is written anew with the live values only, as
// every write: beside the old file, flushed, renamed.

#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

namespace {

struct MemoCase {
    const char* name;
    const char* dbfType; // as the dbf module names it
    const char* memoFile;
};

std::ostream& operator<<(std::ostream& out, const MemoCase& c)
{
    return out << c.name;
}

class MemoCompaction : public testing::TestWithParam<MemoCase> {};

TEST_P(MemoCompaction, KeepsTheFileWithinTwiceItsLiveValues)
{
    const MemoCase& c = GetParam();
    TempDir dir;
    dbasetest::runPython(std::string("import dbf, sys\n"
                                     "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='")
                             + c.dbfType + "')\n"
                                           "t.open(dbf.READ_WRITE)\n"
                                           "for i in range(40):\n"
                                           "    t.append(('r%d' % i, 'x' * 2000))\n"
                                           "t.close()\n",
                         {(dir / "t.dbf").string()});
    const auto memo = dir / c.memoFile;
    const auto liveSize = std::filesystem::file_size(memo);
    auto connection = connectFolder(dir);
    for (int round = 0; round < 6; ++round) {
        const std::string text(2000, static_cast<char>('a' + round));
        run(*connection, "UPDATE t SET note = '" + text + "' WHERE name <> 'r0'");
        // 39 values a round die; without compaction the file would grow by
        // as much each time.
        EXPECT_LE(std::filesystem::file_size(memo), 2 * liveSize + 4096) << "round " << round;
        EXPECT_EQ(rowsOf(*connection, "SELECT count(*) FROM t WHERE note = '" + text + "'"),
                  (Rows{{"39"}}));
        EXPECT_EQ(rowsOf(*connection, "SELECT note FROM t WHERE name = 'r0'"),
                  (Rows{{std::string(2000, 'x')}}))
            << "the record the statement did not change keeps its value";
    }
    auto again = connectFolder(dir);
    EXPECT_EQ(rowsOf(*again, "SELECT count(*), min(length(note)) FROM t"), (Rows{{"40", "2000"}}));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.dbf", c.memoFile}));
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoCompaction,
                         testing::Values(MemoCase{"Dbase3", "db3", "t.dbt"},
                                         MemoCase{"FoxPro", "vfp", "t.fpt"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
