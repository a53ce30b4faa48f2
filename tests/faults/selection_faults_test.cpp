// Database selections that cannot work, made through the real window and its
// file dialog: each fails cleanly with a message that says what is wrong,
// harms no file, and leaves the program usable: the next good selection and
// run work. Faults during a write leave on disk exactly what committed.

#include "faulttesting.h"
#include "tempdir.h"
#include "watchdog.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>

using namespace testing_db;
using namespace testing_faults;
using namespace testing_query;

namespace {

// The window with DATA1 defined, and a good database to come back to.
class WindowOnData1 {
public:
    explicit WindowOnData1(const QByteArray& definition = sqliteDefinition()) : config(definition) {}

    QString select(const QString& name) { return selectDatabase(window, name); }
    QString run(const QString& text) { return runStatement(window, text); }
    QList<QStringList> shown() const { return rows(*window.DBGrid1->model()); }

    // The next good selection and run work.
    void expectUsable()
    {
        EXPECT_EQ(select(good.file()), QString());
        EXPECT_TRUE(window.MainDB->connected());
        EXPECT_EQ(run(QStringLiteral("SELECT name FROM t ORDER BY id")), QString());
        EXPECT_EQ(shown(), (QList<QStringList>{{"tea"}, {"milk"}, {"bread"}}));
    }

    SqliteFolder good{threeRows};
    EngineConfig config;
    TMainFrm window;
};

// A selection that fails, made in dir: the name chosen in the file dialog,
// and what the user is told when selecting it and when running a statement
// on what got connected (empty when that step succeeds).
struct Fault {
    QString choose;
    QString selectFailure;
    QString runFailure;
};

struct SelectionCase {
    std::string name;
    std::function<Fault(const QString& dir)> make;
    bool needsPermissions = false; // only meaningful when not root
};

void PrintTo(const SelectionCase& c, std::ostream* out)
{
    *out << c.name;
}

QString cannotOpen(const QString& what)
{
    return QStringLiteral("cannot open database 'DATA1': ") + what;
}

// A real database of a few hundred rows, so that its table spans pages.
void makeLargerDatabase(const QString& file)
{
    makeSqliteFile(file, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                         " INSERT INTO t SELECT i, printf('row %d of the table, padded out', i) FROM n;");
}

const std::vector<SelectionCase> selectionCases{
    {"DirectoryThatDoesNotExist",
     [](const QString& dir) {
         const QString missing = dir + QStringLiteral("/missing/");
         return Fault{missing + QStringLiteral("orders.db"),
                      cannotOpen("directory '" + missing + "' does not exist."), {}};
     }},
    {"DirectoryWithoutReadPermission",
     [](const QString& dir) {
         const QString locked = dir + QStringLiteral("/locked/");
         QDir().mkpath(locked);
         makeSqliteFile(locked + QStringLiteral("data.db"), threeRows);
         QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         return Fault{locked + QStringLiteral("data.db"),
                      cannotOpen("cannot read directory '" + locked + "': Permission denied."), {}};
     },
     true},
    {"TextFileNamedDb",
     [](const QString& dir) {
         const QString file = dir + QStringLiteral("/notes.db");
         writeFile(file, "These are my notes, not a database.\n");
         return Fault{file, {}, "cannot prepare the statement: no such table: t."};
     }},
    {"EmptyFileNamedDb",
     [](const QString& dir) {
         const QString file = dir + QStringLiteral("/empty.db");
         writeFile(file, {});
         return Fault{file, {}, "cannot prepare the statement: no such table: t."};
     }},
    {"TruncatedDatabase",
     [](const QString& dir) {
         const QString file = dir + QStringLiteral("/data.db");
         makeLargerDatabase(file);
         QFile::resize(file, QFileInfo(file).size() / 2);
         return Fault{file, "cannot open '" + file + "': database disk image is malformed.", {}};
     }},
    {"DatabaseWithATablePageOverwritten",
     [](const QString& dir) {
         const QString file = dir + QStringLiteral("/data.db");
         makeLargerDatabase(file);
         QByteArray bytes = contentsOf(file);
         const int pageSize = 4096;
         bytes.replace(pageSize, pageSize, QByteArray(pageSize, '\x5a'));
         writeFile(file, bytes);
         return Fault{file, {}, "cannot run the statement: database disk image is malformed."};
     }},
    {"DatabaseWithItsHeaderOverwritten",
     [](const QString& dir) {
         const QString file = dir + QStringLiteral("/data.db");
         makeLargerDatabase(file);
         QByteArray bytes = contentsOf(file);
         bytes.replace(16, 84, QByteArray(84, '\xff'));
         writeFile(file, bytes);
         return Fault{file, "cannot open '" + file + "': file is not a database.", {}};
     }},
};

class SelectionFaults : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionFaults, FailCleanlyAndLeaveTheProgramUsable)
{
    const SelectionCase& c = GetParam();
    if (c.needsPermissions && runningAsRoot())
        GTEST_SKIP() << "runs as root, who reads every directory: a directory without read "
                        "permission cannot be made here";
    TempDir dir;
    WindowOnData1 program;
    ASSERT_EQ(program.select(program.good.file()), QString());
    const Fault fault = c.make(dir.folder());
    const QByteArray before = contentsOf(fault.choose);

    {
        const Watchdog watchdog("selection '" + c.name + "'", std::chrono::seconds(60));
        EXPECT_EQ(program.select(fault.choose), fault.selectFailure);
        EXPECT_EQ(program.window.MainDB->connected(), fault.selectFailure.isEmpty());
        EXPECT_TRUE(program.window.RunBtn->isEnabled());
        EXPECT_EQ(program.run(QStringLiteral("SELECT count(*) FROM t")),
                  fault.selectFailure.isEmpty() ? fault.runFailure : fault.selectFailure);
    }
    EXPECT_EQ(program.shown(), QList<QStringList>());
    EXPECT_EQ(contentsOf(fault.choose), before) << "the failed selection changed the file";

    program.expectUsable();
    QFile::setPermissions(dir.folder() + QStringLiteral("/locked"), QFileDevice::ReadOwner
                              | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Directories, SelectionFaults, ::testing::ValuesIn(selectionCases),
                         [](const auto& info) { return info.param.name; });

// An engine configuration that cannot be used: the selection fails naming
// the file, and once the file is put right the next selection works.
struct ConfigCase {
    std::string name;
    std::function<QString(const QString& path)> make; // makes it at path; returns the failure
    bool needsPermissions = false;
};

void PrintTo(const ConfigCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<ConfigCase> configCases{
    {"Empty",
     [](const QString& path) {
         writeFile(path, {});
         return "there is no database definition 'DATA1' in the engine configuration '" + path + "'";
     }},
    {"ADirectory",
     [](const QString& path) {
         QDir().mkpath(path);
         return "cannot read the engine configuration '" + path + "': Is a directory.";
     }},
    {"WithoutReadPermission",
     [](const QString& path) {
         writeFile(path, sqliteDefinition());
         QFile::setPermissions(path, QFileDevice::WriteOwner);
         return "cannot read the engine configuration '" + path + "': Permission denied.";
     },
     true},
    {"MalformedHeading",
     [](const QString& path) {
         writeFile(path, "[DATA1\nDRIVER = SQLITE\n");
         return "error in the engine configuration '" + path
             + "', line 1: expected [NAME], NAME = value, or a comment starting with ; or #";
     }},
    {"BinaryGarbage",
     [](const QString& path) {
         writeFile(path, QByteArray("\x7f" "ELF\x02\x01\x01\x00\xff\xfe", 10));
         return "error in the engine configuration '" + path + "', line 1: the line holds a NUL byte.";
     }},
    {"UnknownDriver",
     [](const QString& path) {
         writeFile(path, "[DATA1]\nDRIVER = PARADOX\nPATH = /tmp\n");
         return "error in the engine configuration '" + path
             + "', line 2: definition 'DATA1' has DRIVER 'PARADOX'; the drivers are SQLITE and "
               "POSTGRESQL.";
     }},
    {"NoDefinitionData1",
     [](const QString& path) {
         writeFile(path, "[DATA2]\nDRIVER = SQLITE\nPATH = /tmp\n");
         return "there is no database definition 'DATA1' in the engine configuration '" + path + "'";
     }},
};

class ConfigFaults : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFaults, FailNamingTheFileUntilItIsPutRight)
{
    const ConfigCase& c = GetParam();
    if (c.needsPermissions && runningAsRoot())
        GTEST_SKIP() << "runs as root, who reads every file: a configuration without read "
                        "permission cannot be made here";
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("engine.conf"));
    const ScopedEnvironment environment("TARNWICK_ENGINE_CONFIG", QFile::encodeName(path));
    SqliteFolder data{threeRows};
    TMainFrm window;
    auto select = [&] { return selectDatabase(window, data.file()); };

    const QString failure = c.make(path);
    EXPECT_EQ(select(), failure);
    EXPECT_FALSE(window.MainDB->connected());

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir(path).removeRecursively();
    writeFile(path, sqliteDefinition());
    EXPECT_EQ(select(), QString());
    EXPECT_TRUE(window.MainDB->connected());
}

INSTANTIATE_TEST_SUITE_P(Configurations, ConfigFaults, ::testing::ValuesIn(configCases),
                         [](const auto& info) { return info.param.name; });

// Without any configuration file the built-in DATA1 is used: nothing fails.
TEST(ConfigFaults, MissingFileUsesTheBuiltInDefinition)
{
    TempDir dir;
    const ScopedEnvironment environment("TARNWICK_ENGINE_CONFIG",
                                        QFile::encodeName(dir.filePath(QStringLiteral("none.conf"))));
    SqliteFolder data{threeRows};
    TMainFrm window;
    EXPECT_EQ(selectDatabase(window, data.file()), QString());
    EXPECT_TRUE(window.MainDB->connected());
}

// Another program holds the database's write lock with a write of its own
// under way: reads go on, our write waits and then fails saying so, and
// once the other commits, both its write and our next one are on disk.
TEST(SelectionFaultsOnAConnectedDatabase, LockedByAnotherWriter)
{
    WindowOnData1 program;
    ASSERT_EQ(program.select(program.good.file()), QString());

    std::promise<void> locked;
    std::promise<void> release;
    std::thread other([&, file = program.good.file()] {
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &raw);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
        sqlite3_exec(db.get(), "BEGIN IMMEDIATE; INSERT INTO t VALUES (4, 'theirs');", nullptr,
                     nullptr, nullptr);
        locked.set_value();
        release.get_future().wait();
        sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    });
    locked.get_future().wait();

    {
        const Watchdog watchdog("a write on a locked database", std::chrono::seconds(60));
        EXPECT_EQ(program.run(QStringLiteral("SELECT count(*) FROM t")), QString());
        EXPECT_EQ(program.shown(), QList<QStringList>{{"3"}});
        EXPECT_EQ(program.run(QStringLiteral("UPDATE t SET name = 'ours' WHERE id = 1")),
                  "cannot run the statement: the database is locked by another program (waited 3 "
                  "seconds); try again when it has finished.");
    }
    release.set_value();
    other.join();

    EXPECT_EQ(textOnDisk(program.good.file(), "SELECT group_concat(name, ',') FROM t"),
              "tea,milk,bread,theirs");
    EXPECT_EQ(program.run(QStringLiteral("UPDATE t SET name = 'ours' WHERE id = 1")), QString());
    EXPECT_EQ(textOnDisk(program.good.file(), "SELECT group_concat(name, ',') FROM t"),
              "ours,milk,bread,theirs");
    EXPECT_EQ(integrityOf(program.good.file()), "ok");
}

// The database file goes while the program is connected to it: a write
// fails rather than vanishing into the deleted file, and choosing the
// directory again finds no table.
TEST(SelectionFaultsOnAConnectedDatabase, FileDeletedWhileConnected)
{
    WindowOnData1 program;
    SqliteFolder doomed{threeRows};
    ASSERT_EQ(program.select(doomed.file()), QString());
    ASSERT_TRUE(QFile::remove(doomed.file()));

    const Watchdog watchdog("a database deleted while connected", std::chrono::seconds(60));
    EXPECT_EQ(program.run(QStringLiteral("UPDATE t SET name = 'lost' WHERE id = 1")),
              "cannot run the statement: the database file was moved or deleted while connected; "
              "choose the database again.");
    EXPECT_FALSE(QFile::exists(doomed.file()));

    EXPECT_EQ(program.select(doomed.file()), QString());
    EXPECT_EQ(program.run(QStringLiteral("SELECT count(*) FROM t")),
              "cannot prepare the statement: no such table: t.");
    program.expectUsable();
}

// A file system of its own, mounted for the test's lifetime.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* size) : mount_(dir_.folder(), QString::fromUtf8(size)) {}

    // Why it could not be mounted; empty when it is.
    std::string unavailable() const { return mount_.unavailable().toStdString(); }
    QString filePath(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

private:
    TempDir dir_;
    TmpfsMount mount_;
};

// The disk fills up in the middle of an UPDATE: it fails saying so, the file
// holds the data as it was before, and once there is room again the next
// write works.
TEST(SelectionFaultsOnAConnectedDatabase, DiskFullDuringAnUpdate)
{
    SmallFileSystem disk("1m");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const QString file = disk.filePath("data.db");
    makeSqliteFile(file, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, payload BLOB);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                         " INSERT INTO t SELECT i, 'row', randomblob(2000) FROM n;");
    const QString checksum = textOnDisk(file, "SELECT sum(length(payload)) || ':' || hex(max(payload)) FROM t");

    WindowOnData1 program;
    ASSERT_EQ(program.select(file), QString());
    {
        const Watchdog watchdog("an update on a full disk", std::chrono::seconds(60));
        EXPECT_EQ(program.run(QStringLiteral("UPDATE t SET payload = randomblob(20000)")),
                  "cannot run the statement: database or disk is full.");
    }
    EXPECT_EQ(textOnDisk(file, "SELECT sum(length(payload)) || ':' || hex(max(payload)) FROM t"), checksum);
    EXPECT_EQ(integrityOf(file), "ok");

    EXPECT_EQ(program.run(QStringLiteral("UPDATE t SET name = 'still here' WHERE id = 1")), QString());
    EXPECT_EQ(textOnDisk(file, "SELECT name FROM t WHERE id = 1"), "still here");
    EXPECT_EQ(integrityOf(file), "ok");
}

} // namespace
