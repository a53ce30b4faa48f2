#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "runningasroot.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using engine::connectSqlite;

namespace {

std::string connectError(const engine::Definition& d)
{
    return engineError([&] { connectSqlite(d); });
}

} // namespace

// --- the directory itself ---------------------------------------------------

TEST(SqliteDirectory, EmptyPathIsRefused)
{
    EXPECT_EQ(connectError(sqliteDefinition("")),
              "cannot open database 'DATA1': its PATH is empty; it must name the directory that "
              "holds the database");
}

TEST(SqliteDirectory, MissingDirectoryIsNamed)
{
    TempDir dir;
    const std::string missing = dir.slashed() + "x/y/";
    EXPECT_EQ(connectError(sqliteDefinition(missing)),
              "cannot open database 'DATA1': directory '" + missing + "' does not exist");
}

TEST(SqliteDirectory, FileInPlaceOfTheDirectoryIsRefused)
{
    TempDir dir;
    const auto file = dir.write("notes.txt", "hello");
    EXPECT_EQ(connectError(sqliteDefinition(file.string())),
              "cannot open database 'DATA1': '" + file.string() + "' is not a directory");
}

TEST(SqliteDirectory, UnreadableDirectoryIsRefused)
{
    // Root reads every directory whatever its permissions.
    if (runningAsRoot())
        GTEST_SKIP() << "running as root: an unreadable directory cannot be made";
    TempDir dir;
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    makeDatabase(locked / "a.db", "CREATE TABLE t(a);");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_write);
    const std::string message = connectError(sqliteDefinition(locked.string()));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(message, "cannot open database 'DATA1': cannot read directory '" + locked.string()
                           + "': Permission denied");
}

// --- one, several, no database files ----------------------------------------

TEST(SqliteDirectory, OneFileIsTheMainDatabase)
{
    TempDir dir;
    makeDatabase(dir.path() / "orders.db", "CREATE TABLE orders(id); INSERT INTO orders VALUES(7);");
    dir.write("readme.txt", "not a database, ignored");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT id FROM main.orders"), "7");

    // Main is the file: what the user creates stays.
    c->prepare("CREATE TABLE notes(x)")->execute();
    c->close();
    auto again = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*again, "SELECT count(*) FROM notes"), "0");
}

TEST(SqliteDirectory, FileIsRecognisedByItsHeaderWhateverItsName)
{
    TempDir dir;
    makeDatabase(dir.path() / "archive.bak", "CREATE TABLE old(v); INSERT INTO old VALUES('x');");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT v FROM old"), "x");
}

TEST(SqliteDirectory, SeveralFilesAreAttachedUnderTheirNames)
{
    TempDir dir;
    makeDatabase(dir.path() / "customers.sqlite", "CREATE TABLE customers(id, name);"
                                                  "INSERT INTO customers VALUES(1, 'Ann');");
    makeDatabase(dir.path() / "Orders.DB", "CREATE TABLE orders(id, customer);"
                                           "INSERT INTO orders VALUES(10, 1);");
    makeDatabase(dir.path() / "it's a \"shop\".v2.db3", "CREATE TABLE stock(n);"
                                                         "INSERT INTO stock VALUES(5);");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));

    // Unqualified names are found in whichever database holds them.
    EXPECT_EQ(scalar(*c, "SELECT name FROM customers JOIN orders ON customer = customers.id"),
              "Ann");
    EXPECT_EQ(scalar(*c, "SELECT n FROM stock"), "5");
    // Each is reachable by its file name without the extension.
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM Orders.orders"), "1");
    EXPECT_EQ(scalar(*c, "SELECT n FROM \"it's a \"\"shop\"\".v2\".stock"), "5");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM pragma_database_list"), "4");
}

TEST(SqliteDirectory, NoFileGivesAnEmptyInMemoryMain)
{
    TempDir dir;
    dir.write("notes.txt", "nothing here");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_TRUE(c->isOpen());
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM sqlite_master"), "0");
    EXPECT_EQ(scalar(*c, "SELECT file FROM pragma_database_list WHERE name = 'main'"), "");
}

TEST(SqliteDirectory, OnlyDatabaseNameCreatesAFile)
{
    TempDir dir;
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    const auto wanted = dir.path() / "wanted.db";
    EXPECT_EQ(engineError([&] {
                  c->prepare("ATTACH DATABASE '" + wanted.string() + "' AS w")->execute();
              }),
              "cannot run the statement: unable to open database: " + wanted.string());
    EXPECT_FALSE(std::filesystem::exists(wanted));
}

TEST(SqliteDirectory, DatabaseNameOpensThatFileAndCreatesIt)
{
    TempDir dir;
    makeDatabase(dir.path() / "other.db", "CREATE TABLE other(a);");
    const std::string name = "new shop.db";
    auto c = connectSqlite(sqliteDefinition(dir.slashed(), &name));
    c->prepare("CREATE TABLE t(a)")->execute();
    c->prepare("INSERT INTO t VALUES (1)")->execute();
    c->close();
    ASSERT_TRUE(std::filesystem::exists(dir.path() / name));
    auto again = connectSqlite(sqliteDefinition(dir.slashed(), &name));
    EXPECT_EQ(scalar(*again, "SELECT count(*) FROM t"), "1");
    EXPECT_NE(engineError([&] { again->prepare("SELECT * FROM other"); }), "")
        << "the other file is not attached";
}

// --- files that cannot be used ----------------------------------------------

TEST(SqliteDirectory, DatabaseNamedFileThatIsNoDatabaseFailsOnlyWhenUsed)
{
    TempDir dir;
    makeDatabase(dir.path() / "good.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    dir.write("x.db", "this is a text file, not a database");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM t"), "1");
    EXPECT_EQ(engineError([&] { c->prepare("SELECT * FROM x"); }),
              "cannot prepare the statement: cannot read table 'x.db': file is not a database, "
              "nor a table of a format that Tarnwick reads");
}

TEST(SqliteDirectory, DatabaseNameOfAFileThatIsNoDatabaseIsRefused)
{
    TempDir dir;
    const auto bad = dir.write("x.db", std::string(4096, 'z'));
    const std::string name = "x.db";
    EXPECT_EQ(connectError(sqliteDefinition(dir.slashed(), &name)),
              "cannot open '" + bad.string() + "': file is not a database");
    EXPECT_EQ(std::filesystem::file_size(bad), 4096u) << "the file is left as it was";
}

TEST(SqliteDirectory, EmptyDatabaseNamedFileIsAnEmptyDatabase)
{
    TempDir dir;
    dir.write("fresh.db", "");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    c->prepare("CREATE TABLE t(a)")->execute();
    EXPECT_EQ(scalar(*c, "SELECT file FROM pragma_database_list WHERE name = 'main'"),
              (dir.path() / "fresh.db").string());
}

TEST(SqliteDirectory, TwoFilesWithOneNameAreRefused)
{
    TempDir dir;
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE a(x);");
    makeDatabase(dir.path() / "SHOP.sqlite", "CREATE TABLE b(x);");
    EXPECT_EQ(connectError(sqliteDefinition(dir.slashed())),
              "cannot open database 'DATA1': 'SHOP.sqlite' and 'shop.db' would both be attached "
              "as 'shop'; rename one or set DATABASE NAME in the definition");
}

TEST(SqliteDirectory, FileNamedLikeAReservedSchemaIsRefusedAmongSeveral)
{
    TempDir dir;
    makeDatabase(dir.path() / "main.db", "CREATE TABLE a(x);");
    makeDatabase(dir.path() / "other.db", "CREATE TABLE b(x);");
    EXPECT_EQ(connectError(sqliteDefinition(dir.slashed())),
              "cannot attach '" + (dir.path() / "main.db").string()
                  + "': 'main' is a name SQLite keeps for itself; rename the file or set "
                    "DATABASE NAME in the definition");
}

TEST(SqliteDirectory, MoreFilesThanSqliteCanAttachAreRefused)
{
    TempDir dir;
    const int limit = [] {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        const int n = sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1);
        sqlite3_close(db);
        return n;
    }();
    for (int i = 0; i <= limit; ++i)
        makeDatabase(dir.path() / ("part" + std::to_string(i) + ".db"), "CREATE TABLE t(a);");
    EXPECT_EQ(connectError(sqliteDefinition(dir.slashed())),
              "cannot open database 'DATA1': directory '" + dir.slashed() + "' holds "
                  + std::to_string(limit + 1) + " database files, more than the "
                  + std::to_string(limit)
                  + " that SQLite can attach; set DATABASE NAME in the definition to open one of "
                    "them");
}

// --- creating objects when main is in memory --------------------------------

struct CreateCase {
    const char* name;
    const char* sql;
    bool allowed;
};

class SqliteInMemoryMain : public testing::TestWithParam<CreateCase> {};

TEST_P(SqliteInMemoryMain, CreatesOnlyWhereObjectsLast)
{
    TempDir dir;
    makeDatabase(dir.path() / "a.db", "CREATE TABLE t(x);");
    makeDatabase(dir.path() / "b.db", "CREATE TABLE u(y);");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    const std::string error = engineError([&] { c->prepare(GetParam().sql)->execute(); });
    if (GetParam().allowed) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_NE(error.find("in the main database: it is in memory and would be lost on "
                             "disconnect; qualify the name with one of the attached databases "
                             "(a, b), as in CREATE TABLE \"a\".name, use TEMP for a scratch "
                             "object, or set DATABASE NAME in definition 'DATA1'"),
                  std::string::npos)
            << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SqliteInMemoryMain,
    testing::Values(CreateCase{"UnqualifiedTable", "CREATE TABLE n(x)", false},
                    CreateCase{"MainTable", "CREATE TABLE main.n(x)", false},
                    CreateCase{"TableAsSelect", "create table n as select 1", false},
                    CreateCase{"View", "CREATE VIEW v AS SELECT 1", false},
                    CreateCase{"VirtualTable", "CREATE VIRTUAL TABLE main.f USING fts5(x)", false},
                    CreateCase{"QualifiedTable", "CREATE TABLE a.n(x)", true},
                    CreateCase{"QualifiedIndex", "CREATE INDEX b.i ON u(y)", true},
                    CreateCase{"QualifiedTrigger",
                               "CREATE TRIGGER b.tr AFTER INSERT ON u BEGIN SELECT 1; END", true},
                    CreateCase{"QualifiedView", "CREATE VIEW b.v AS SELECT 1", true},
                    CreateCase{"TempTable", "CREATE TEMP TABLE n(x)", true},
                    CreateCase{"TempView", "CREATE TEMP VIEW v AS SELECT 1", true},
                    CreateCase{"InsertIntoAttached", "INSERT INTO t VALUES (1)", true}),
    [](const testing::TestParamInfo<CreateCase>& info) { return info.param.name; });

TEST(SqliteInMemoryMain, RefusalNamesTheObject)
{
    TempDir dir;
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(engineError([&] { c->prepare("CREATE TABLE orders(id)"); }),
              "cannot create 'orders' in the main database: it is in memory and would be lost "
              "on disconnect; directory '" + dir.slashed() + "' holds no database file, "
              "so set DATABASE NAME in definition 'DATA1' to make one, or use TEMP for a "
              "scratch object");
    // The refusal is only for that statement: the next one runs as usual.
    EXPECT_EQ(scalar(*c, "SELECT 1"), "1");
    c->prepare("CREATE TEMP TABLE scratch(x)")->execute();
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM scratch"), "0");
}

TEST(SqliteInMemoryMain, OneFileAsMainHasNoGuard)
{
    TempDir dir;
    makeDatabase(dir.path() / "a.db", "CREATE TABLE t(x);");
    auto c = connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(engineError([&] { c->prepare("CREATE VIEW v AS SELECT 1")->execute(); }), "");
}

// --- folders of special files -------------------------------------------------

TEST(SqliteDirectory, ProcfsFolderOpensWithoutBlocking)
{
    // /proc/kmsg blocks a reader until the kernel logs something; procfs
    // files report size 0, so the scan opens none of them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            connectSqlite(sqliteDefinition("/proc/"));
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 200 && done == 0; ++waited) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            usleep(50000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "connecting to /proc did not finish within 10 seconds";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
