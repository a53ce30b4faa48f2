// Folders made to mislead the commit and its recovery: journals that name
// files elsewhere, journals and memo files that are no regular files, and a
// table reached through a symbolic link.

#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder with data.csv, a new version of it that no journal names, and a
// folder beside it (outside) holding x.csv and a new version of that.
struct HostileFolder {
    TempDir root;
    std::filesystem::path dir = root / "data";
    std::filesystem::path outside = root / "outside";

    HostileFolder()
    {
        std::filesystem::create_directory(dir);
        std::filesystem::create_directory(outside);
        writeFileBytes(dir / "data.csv", "a\n1\n");
        writeFileBytes(dir / ".data.csv.tarnwick-new", "a\nevil\n");
        writeFileBytes(outside / "x.csv", "a\nsafe\n");
        writeFileBytes(outside / ".x.csv.tarnwick-new", "a\nevil\n");
        std::filesystem::create_directory_symlink(outside, dir / "sub");
    }
    std::string slashed() const { return dir.string() + "/"; }
};

struct JournalCase {
    const char* name;
    std::function<void(const HostileFolder&, const std::filesystem::path& journal)> make;
    std::string why; // after "the journal '.t.csv.tarnwick-journal' "; $OUTSIDE the folder beside
};

std::ostream& operator<<(std::ostream& out, const JournalCase& c)
{
    return out << c.name;
}

void writeJournal(const std::filesystem::path& journal, const std::string& text)
{
    writeFileBytes(journal, text);
}

class HostileJournal : public testing::TestWithParam<JournalCase> {};

TEST_P(HostileJournal, RecoveryRefusesItAndTouchesNothing)
{
    const JournalCase& c = GetParam();
    HostileFolder folder;
    const auto journal = folder.dir / ".t.csv.tarnwick-journal";
    c.make(folder, journal);
    alarm(20); // a journal that blocks the connect ends the test
    const std::string error = engineError([&] { engine::connectSqlite(sqliteDefinition(folder.slashed())); });
    alarm(0);
    std::string why = c.why;
    if (const auto at = why.find("$OUTSIDE"); at != std::string::npos)
        why.replace(at, 8, folder.outside.string());
    EXPECT_EQ(error, "cannot finish an interrupted write in '" + folder.slashed()
                         + "': the journal '.t.csv.tarnwick-journal' " + why
                         + "; nothing was changed; remove it to open the folder");
    EXPECT_EQ(fileBytes(folder.outside / "x.csv"), "a\nsafe\n");
    EXPECT_EQ(fileBytes(folder.outside / ".x.csv.tarnwick-new"), "a\nevil\n");
    EXPECT_EQ(fileBytes(folder.dir / "data.csv"), "a\n1\n");
    EXPECT_EQ(fileBytes(folder.dir / ".data.csv.tarnwick-new"), "a\nevil\n");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
}

const std::string v1 = "tarnwick commit journal 1\n";
const std::string v2 = "tarnwick commit journal 2\n";

INSTANTIATE_TEST_SUITE_P(
    Journals, HostileJournal,
    testing::Values(
        JournalCase{"AbsoluteName",
                    [](const HostileFolder& f, const auto& j) {
                        writeJournal(j, v1 + (f.outside / "x.csv").string() + "\nend\n");
                    },
                    "names '$OUTSIDE/x.csv', which is not a file of this folder"},
        JournalCase{"ParentFolder",
                    [](const HostileFolder&, const auto& j) {
                        writeJournal(j, v1 + "../outside/x.csv\nend\n");
                    },
                    "names '../outside/x.csv', which is not a file of this folder"},
        JournalCase{"LinkedSubfolder",
                    [](const HostileFolder&, const auto& j) {
                        writeJournal(j, v1 + "sub/x.csv\nend\n");
                    },
                    "names 'sub/x.csv', which is not a file of this folder"},
        JournalCase{"NewVersionElsewhere",
                    [](const HostileFolder&, const auto& j) {
                        writeJournal(j, v2 + "../outside/.x.csv.tarnwick-new\ndata.csv\nend\n");
                    },
                    "names '../outside/.x.csv.tarnwick-new' as a new version, which is not one "
                    "that Tarnwick writes"},
        JournalCase{"UserFileAsNewVersion",
                    [](const HostileFolder&, const auto& j) {
                        writeJournal(j, v2 + "data.csv\nother.csv\nend\n");
                    },
                    "names 'data.csv' as a new version, which is not one that Tarnwick writes"},
        JournalCase{"Fifo",
                    [](const HostileFolder&, const auto& j) { ASSERT_EQ(mkfifo(j.c_str(), 0644), 0); },
                    "cannot be read (cannot open '.t.csv.tarnwick-journal': not a regular file)"},
        JournalCase{"LinkToDevZero",
                    [](const HostileFolder&, const auto& j) {
                        std::filesystem::create_symlink("/dev/zero", j);
                    },
                    "cannot be read (cannot open '.t.csv.tarnwick-journal': not a regular file)"},
        JournalCase{"Directory",
                    [](const HostileFolder&, const auto& j) { std::filesystem::create_directory(j); },
                    "cannot be read (cannot open '.t.csv.tarnwick-journal': not a regular file)"},
        JournalCase{"TwoMegabytes",
                    [](const HostileFolder&, const auto& j) {
                        writeJournal(j, v1 + std::string(2 << 20, 'x') + "\nend\n");
                    },
                    "is larger than a journal can be"}),
    [](const auto& info) { return std::string(info.param.name); });

// Memo and table files that are no regular files fail the table that uses
// them, at once: the connect and the statement do not wait for a writer.
TEST(HostileMemo, FifoAsMemoFileFailsTheTableWithoutBlocking)
{
    TempDir dir;
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('a', 'note'))\n"
                         "t.close()\n",
                         {(dir / "t.dbf").string()});
    std::filesystem::remove(dir / "t.dbt");
    ASSERT_EQ(mkfifo((dir / "t.dbt").c_str(), 0644), 0);
    alarm(20);
    auto connection = connectFolder(dir);
    const std::string error = engineError([&] { rowsOf(*connection, "SELECT * FROM t"); });
    alarm(0);
    EXPECT_EQ(error, "cannot prepare the statement: cannot open 't.dbt': not a regular file");
}

TEST(LinkedTable, WriteThroughASymbolicLinkIsRefused)
{
    TempDir dir;
    TempDir elsewhere;
    const auto target = elsewhere.write("real.csv", "a\n1\n");
    std::filesystem::create_symlink(target, dir / "t.csv");
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT a FROM t"), (Rows{{"1"}}));
    EXPECT_EQ(engineError([&] { run(*connection, "UPDATE t SET a = '2'"); }),
              "cannot run the statement: cannot write table 't.csv': 't.csv' is a symbolic link "
              "(to '" + target.string() + "'); Tarnwick does not write through links, so the "
              "table is read-only");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "t.csv"));
    EXPECT_EQ(fileBytes(target), "a\n1\n");
}

// A descriptor whose type byte is a NUL: the message shows its code, and
// holds no NUL itself.
TEST(HostileTable, NulAsFieldTypeIsShownByItsCode)
{
    TempDir dir;
    dbasetest::TableLayout layout;
    layout.fields = {{"A", '\0', 1}};
    layout.records = {" x"};
    writeFileBytes(dir / "t.dbf", dbasetest::tableBytes(layout));
    auto connection = connectFolder(dir);
    const std::string error = engineError([&] { rowsOf(*connection, "SELECT * FROM t"); });
    EXPECT_EQ(error, "cannot prepare the statement: cannot read table 't.dbf': field 'A' has type "
                     "0x00, which is not supported");
    EXPECT_EQ(error.find('\0'), std::string::npos);
}

} // namespace
