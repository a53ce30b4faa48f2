// Writes as an ordinary user: files the user may not write are read-only,
// and a replaced file keeps its mode, owner and group. When the suite runs
// as root, each case runs in a child process that drops to `nobody`.

#include "dbasefixture.h"
#include "filetesting.h"
#include "runningasroot.h"

#include "engine/files/commit/commithook.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<Nobody> nobody()
{
    const passwd* pw = getpwnam("nobody");
    if (!pw)
        return std::nullopt;
    return Nobody{pw->pw_uid, pw->pw_gid};
}

// Runs f in a child process, as an ordinary user (nobody, when this is
// root) when asked, and returns what f returns; "skip: ..." when the child
// cannot drop to nobody. The test process itself never opens a connection,
// so each child starts with no engine threads.
std::string inChild(bool ordinaryUser, const std::function<std::string()>& f)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "skip: no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string out;
        const auto user = nobody();
        if (ordinaryUser && runningAsRoot() && (!user || setgroups(0, nullptr) != 0 || setgid(user->gid) != 0
                                || setuid(user->uid) != 0))
            out = "skip: cannot become nobody";
        else {
            try {
                out = f();
            } catch (const std::exception& e) {
                out = std::string("child failed: ") + e.what();
            }
        }
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

// Gives path to the ordinary user the cases run as.
void giveToUser(const std::filesystem::path& path)
{
    if (const auto user = nobody(); user && runningAsRoot()) {
        ASSERT_EQ(chown(path.c_str(), user->uid, user->gid), 0);
    }
}

std::filesystem::path folder; // of the case that runs

void folderReadOnlyAt(std::string_view point)
{
    if (point == "written")
        chmod(folder.c_str(), 0555);
}

struct PermissionCase {
    const char* name;
    bool needsRoot;                   // to make a file the user does not own
    std::function<void(const TempDir&)> setUp;
    bool folderReadOnlyAtCommit;
    std::string error;                // of the UPDATE, empty when it succeeds
    mode_t modeAfter;
};

std::ostream& operator<<(std::ostream& out, const PermissionCase& c)
{
    return out << c.name;
}

const std::string before = "a\n1\n";

class WriteAsOrdinaryUser : public testing::TestWithParam<PermissionCase> {};

TEST_P(WriteAsOrdinaryUser, FollowsTheFilesPermissions)
{
    const PermissionCase& c = GetParam();
    if (c.needsRoot && !runningAsRoot())
        GTEST_SKIP() << "making a file that the user does not own needs root";
    TempDir dir;
    giveToUser(dir.path());
    const auto file = dir.write("t.csv", before);
    giveToUser(file);
    chmod(file.c_str(), 0644);
    c.setUp(dir);
    const std::string error = inChild(true, [&] {
        folder = dir.path();
        if (c.folderReadOnlyAtCommit)
            engine::files::setCommitHook(&folderReadOnlyAt);
        auto connection = connectFolder(dir);
        return engineError([&] { run(*connection, "UPDATE t SET a = '2'"); });
    });
    if (error.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << error;
    EXPECT_EQ(error, c.error);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(fileBytes(file), c.error.empty() ? "a\n2\n" : before);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
}

const std::string readOnly = "cannot run the statement: cannot write table 't.csv': attempt to "
                             "write a readonly table: 't.csv' is not writable (Permission denied)";

INSTANTIATE_TEST_SUITE_P(
    Files, WriteAsOrdinaryUser,
    testing::Values(
        PermissionCase{"ReadOnlyFileInAWritableFolder", false,
                       [](const TempDir& d) { chmod((d / "t.csv").c_str(), 0444); }, false,
                       readOnly, 0444},
        PermissionCase{"AnotherUsersFileInTheUsersFolder", true,
                       [](const TempDir& d) { ASSERT_EQ(chown((d / "t.csv").c_str(), 0, 0), 0); },
                       false, readOnly, 0644},
        PermissionCase{"ReadOnlyFolder", false,
                       [](const TempDir& d) { chmod(d.path().c_str(), 0555); }, false,
                       "cannot run the statement: cannot write table 't.csv': cannot create a new "
                       "version of 't.csv' beside it: Permission denied",
                       0644},
        PermissionCase{"FolderMadeReadOnlyDuringTheCommit", false, [](const TempDir&) {}, true,
                       "cannot run the statement: cannot write table 't.csv': cannot put the new "
                       "version of 't.csv' in place: Permission denied; nothing was written",
                       0644},
        PermissionCase{"ModeIsKept", false, [](const TempDir& d) { chmod((d / "t.csv").c_str(), 0640); },
                       false, "", 0640}),
    [](const auto& info) { return std::string(info.param.name); });

// The mode is asked again at the next statement: a file made writable
// after a refused write can be written without connecting again.
TEST(WriteAsOrdinaryUserAgain, FileMadeWritableIsWrittenByTheNextStatement)
{
    TempDir dir;
    giveToUser(dir.path());
    const auto file = dir.write("t.csv", before);
    giveToUser(file);
    chmod(file.c_str(), 0444);
    const std::string errors = inChild(true, [&] {
        auto connection = connectFolder(dir);
        std::string seen = engineError([&] { run(*connection, "UPDATE t SET a = '2'"); });
        chmod(file.c_str(), 0644);
        return seen + "|" + engineError([&] { run(*connection, "UPDATE t SET a = '2'"); });
    });
    if (errors.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << errors;
    EXPECT_EQ(errors, readOnly + "|");
    EXPECT_EQ(fileBytes(file), "a\n2\n");
}

// Root writing another user's file: the new version is the user's too.
TEST(WriteAsRoot, ReplacedFileKeepsItsOwnerAndGroup)
{
    const auto user = nobody();
    if (!runningAsRoot() || !user)
        GTEST_SKIP() << "giving a file to another user needs root and a user nobody";
    TempDir dir;
    const auto file = dir.write("t.csv", before);
    ASSERT_EQ(chown(file.c_str(), user->uid, user->gid), 0);
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    EXPECT_EQ(inChild(false, [&] {
                  auto connection = connectFolder(dir);
                  return engineError([&] { run(*connection, "UPDATE t SET a = '2'"); });
              }),
              "");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(fileBytes(file), "a\n2\n");
    EXPECT_EQ(st.st_uid, user->uid);
    EXPECT_EQ(st.st_gid, user->gid);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// An ordinary user writing a file of another user that it may write: the
// new version is the writer's, and keeps the file's group where the writer
// belongs to it.
struct OtherOwnerCase {
    const char* name;
    mode_t mode;
    bool fileInWritersGroup; // else root's group, which nobody is not in
};

class WriteAnotherUsersFile : public testing::TestWithParam<OtherOwnerCase> {};

TEST_P(WriteAnotherUsersFile, BecomesTheWritersAndKeepsTheGroupWhereItMay)
{
    const OtherOwnerCase& c = GetParam();
    const auto user = nobody();
    if (!runningAsRoot() || !user)
        GTEST_SKIP() << "giving a file to another user needs root and a user nobody";
    TempDir dir;
    giveToUser(dir.path());
    const auto file = dir.write("t.csv", before);
    const gid_t group = c.fileInWritersGroup ? user->gid : 0;
    ASSERT_EQ(chown(file.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(inChild(true, [&] {
                  auto connection = connectFolder(dir);
                  return engineError([&] { run(*connection, "UPDATE t SET a = '2'"); });
              }),
              "");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(fileBytes(file), "a\n2\n");
    EXPECT_EQ(st.st_uid, user->uid);
    EXPECT_EQ(st.st_gid, c.fileInWritersGroup ? group : user->gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteAnotherUsersFile,
                         testing::Values(OtherOwnerCase{"WritableByItsGroup", 0660, true},
                                         OtherOwnerCase{"WritableByAll", 0666, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new table file gets the mode every program's new file gets: 0666 less
// the umask.
struct UmaskCase {
    const char* name;
    mode_t umask;
    const char* file;
    mode_t mode;
};

class NewFileMode : public testing::TestWithParam<UmaskCase> {};

TEST_P(NewFileMode, IsWhatTheUmaskLeaves)
{
    const UmaskCase& c = GetParam();
    TempDir dir;
    EXPECT_EQ(inChild(false, [&] {
                  ::umask(c.umask);
                  auto connection = connectFolder(dir);
                  return engineError([&] {
                      run(*connection, std::string("CREATE TABLE \"") + c.file + "\" (a INTEGER)");
                      run(*connection, std::string("INSERT INTO \"") + c.file + "\" VALUES (1)");
                  });
              }),
              "");
    struct stat st {};
    ASSERT_EQ(stat((dir / c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << "after the INSERT rewrote it too";
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileMode,
                         testing::Values(UmaskCase{"Csv022", 022, "n.csv", 0644},
                                         UmaskCase{"Csv077", 077, "n.csv", 0600},
                                         UmaskCase{"Dbf022", 022, "n.dbf", 0644},
                                         UmaskCase{"Tsv002", 002, "n.tsv", 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that the file size limit stops (as a full disk would) names the
// table, and the file of it that could not be written.
TEST(WriteBeyondTheFileSizeLimit, MessageNamesTheTableAndItsMemoFile)
{
    TempDir dir;
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('a', 'x' * 100000))\n"
                         "t.close()\n",
                         {(dir / "t.dbf").string()});
    const std::string before = fileBytes(dir / "t.dbt");
    EXPECT_EQ(inChild(false, [&] {
                  signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{64 * 1024, 64 * 1024};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  auto connection = connectFolder(dir);
                  return engineError([&] { run(*connection, "UPDATE t SET name = 'b'"); });
              }),
              "cannot run the statement: cannot write table 't.dbf': cannot write 't.dbt': File too large");
    EXPECT_EQ(fileBytes(dir / "t.dbt"), before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.dbf", "t.dbt"}));
}

} // namespace
