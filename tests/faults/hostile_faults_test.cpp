// Hostile input, as a careless administrator or a curious user tries it,
// through the real window: statements that reach past SQL, configuration
// files that are no files, a folder that cannot be written, and PostgreSQL
// sessions that COPY or are flooded with notifications. Each step ends in a
// result or a clear message within seconds, the program lives on, memory
// stays within its bound where a case has one, and the next run works.

#include "addresssanitizer.h"
#include "faulttesting.h"
#include "pgdefinitiontext.h"
#include "tempdir.h"
#include "watchdog.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace testing_db;
using namespace testing_faults;
using namespace testing_query;

namespace {

// Where a case's database lives.
enum class Place {
    SqliteFile,        // data.db in a folder of its own
    PostgresServer,    // the test server, table t made afresh
    Configuration,     // the engine configuration is made by the case
    ReadOnlyWalFolder, // a WAL database in a folder nobody can write
};

// One thing the user does. An empty text chooses the database in the file
// dialog; any other is typed into the editor and run. In the expected
// failure, $DIR stands for the case's folder and $CONF for the engine
// configuration's path.
struct Step {
    QString text;
    QString failure = {};                        // empty when it succeeds
    QStringList titles = {};                     // the grid's titles; empty when it shows nothing
    std::optional<QList<QStringList>> rows = {}; // the grid's rows, where they are certain
    std::string behindTheBack = {}; // SQL run first by another session (SQLite: on data.db)
};

struct HostileCase {
    std::string name;
    Place place;
    std::vector<Step> steps;
    // Makes what the case needs in its folder beforehand. For a
    // Configuration: the file, returning the path TARNWICK_ENGINE_CONFIG names.
    std::function<QString(const QString& folder)> make = {};
    // How much the resident memory may grow over the steps, in MB; 0 when
    // the case does not measure it.
    long residentGrowthLimitMb = 0;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// The program's resident memory in MB, as the kernel counts it.
long residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kilobytes = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kilobytes;
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    return kilobytes / 1024;
}

QString configurationFile(const QString& dir, const QByteArray& text)
{
    const QString path = dir + QStringLiteral("/engine.conf");
    writeFile(path, text);
    return path;
}

// value quoted as a message quotes a long one: its first 200 characters.
QString quotedCut(const QString& value)
{
    return u'\'' + value.left(200) + QStringLiteral("…'");
}

// Makes folder unwritable for everyone, root included: as root a read-only
// file system of its own, else the folder's permissions.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder)
    {
        if (runningAsRoot())
            mount_.emplace(folder_, QStringLiteral("4m"));
    }
    ~ReadOnlyFolder()
    {
        if (!mount_ || !mount_->mounted())
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Why the folder cannot be made read-only here; empty when it is.
    QString unavailable() const { return mount_ ? mount_->unavailable() : QString(); }
    // Once the files are in place: no one writes there from now on.
    bool seal() const
    {
        if (mount_)
            return mount_->remountReadOnly();
        return QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

private:
    QString folder_;
    std::optional<TmpfsMount> mount_;
};

const QString copyInRefusal = QStringLiteral(
    "COPY FROM STDIN needs data that Tarnwick does not send; load the rows with INSERT, or with "
    "COPY FROM a file on the server.");

std::vector<HostileCase> cases()
{
    const QString longName(10 * 1024 * 1024, u'p');
    const QString halfAMegabyte(512 * 1024, u'd');
    const std::string floodOfNotifications =
        "PERFORM pg_notify('ch', lpad(CAST(g AS text), 1000, 'x')) FROM generate_series(1, 200000) g";
    return {
        // --- SQLite: functions and pragmas that reach past SQL
        {"Fts3TokenizerWithARawPointer", Place::SqliteFile,
         {{"SELECT fts3_tokenizer('simple', x'4141414141414141')",
           "cannot run the statement: fts3tokenize disabled."},
          {"CREATE VIRTUAL TABLE v USING fts3(tokenize=simple)"},
          {"INSERT INTO v VALUES ('tea and milk')"},
          {"SELECT count(*) FROM v WHERE v MATCH 'milk'", {}, {"count(*)"}, QList<QStringList>{{"1"}}}}},
        {"LoadExtension", Place::SqliteFile,
         {{"SELECT load_extension('libc.so.6')", "cannot run the statement: not authorized."}}},
        {"WritableSchemaAndAnEditOfTheSchema", Place::SqliteFile,
         {{"PRAGMA writable_schema = ON"},
          {"UPDATE sqlite_master SET sql = 'garbage' WHERE name = 't'",
           "cannot prepare the statement: table sqlite_master may not be modified."},
          {"SELECT name FROM t WHERE id = 2", {}, {"name"}, QList<QStringList>{{"milk"}}}}},
        {"JournalModeOffIsRefused", Place::SqliteFile,
         {{"PRAGMA journal_mode = OFF -- select", {}, {"journal_mode"}, QList<QStringList>{{"delete"}}}}},
        {"UnsafeFunctionInTheFilesOwnView", Place::SqliteFile,
         {{"SELECT * FROM leak", "cannot prepare the statement: unsafe use of fts3_tokenizer()",
           {}, {}, "CREATE VIEW leak AS SELECT fts3_tokenizer('simple') AS p;"}}},
        {"ViewOverAVirtualTableInTheFile", Place::SqliteFile,
         {{"SELECT * FROM words", "cannot prepare the statement: unsafe use of virtual table \"f\"",
           {}, {}, "CREATE VIRTUAL TABLE f USING fts5(x); CREATE VIEW words AS SELECT x FROM f;"},
          {"SELECT x FROM f", {}, {"x"}, QList<QStringList>{}}}},
        {"ShadowTableWrittenDirectly", Place::SqliteFile,
         {{"CREATE VIRTUAL TABLE f USING fts5(x)"},
          {"INSERT INTO f VALUES ('tea')"},
          {"UPDATE f_data SET block = x'ffffffff'",
           "cannot prepare the statement: table f_data may not be modified."},
          {"SELECT count(*) FROM f WHERE f MATCH 'tea'", {}, {"count(*)"}, QList<QStringList>{{"1"}}}}},
        {"MegabyteIdentifierInTheEnginesMessage", Place::SqliteFile,
         {{"SELECT " + QString(1024 * 1024, u'i') + " FROM t",
           "cannot prepare the statement: no such column: " + QString(400 - 16, u'i') + "… (a text is written in single quotes: 'text') (line 1, column 8)"}}},
        {"AttachAFifo", Place::SqliteFile,
         {{"ATTACH '$DIR/fifo' AS f", "cannot run the statement: unable to open database: $DIR/fifo."}},
         [](const QString& folder) {
             EXPECT_EQ(mkfifo(QFile::encodeName(folder + "/fifo").constData(), 0600), 0);
             return QString();
         }},
        {"BlobBeyondTheLimit", Place::SqliteFile,
         {{"SELECT zeroblob(2000000000)", "cannot run the statement: string or blob too big."}}},
        {"DeeplyNestedExpression", Place::SqliteFile,
         {{"SELECT " + QString(5000, u'(') + "1" + QString(5000, u')'),
           "cannot prepare the statement: parser stack overflow."}}},
        {"DeeplyNestedJson", Place::SqliteFile,
         {{"SELECT json('" + QString(5000, u'[') + "')", "cannot run the statement: malformed JSON."}}},
        {"EndlessRecursion", Place::SqliteFile,
         {{"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c", {},
           {"x"}}}},
        {"TenMegabyteParameterName", Place::SqliteFile,
         {{"SELECT :" + longName, "Query1: No value for parameter " + quotedCut(longName)}}},

        // --- the engine configuration
        {"ConfigurationIsAFifo", Place::Configuration,
         {{QString(), "cannot read the engine configuration '$CONF': it is not a regular file."}},
         [](const QString& dir) {
             const QString path = dir + QStringLiteral("/engine.conf");
             EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return path;
         }},
        {"ConfigurationIsAnEndlessDevice", Place::Configuration,
         {{QString(), "cannot read the engine configuration '$CONF': it is not a regular file."}},
         [](const QString&) { return QStringLiteral("/dev/zero"); }, 64},
        {"ConfigurationOfTwoMegabytes", Place::Configuration,
         {{QString(), "cannot read the engine configuration '$CONF': it is larger than 1 MB."}},
         [](const QString& dir) {
             return configurationFile(dir, "[DATA1]\nDRIVER = SQLITE\n;" + QByteArray(2 << 20, 'x') + "\n");
         }},
        {"DriverOfHalfAMegabyte", Place::Configuration,
         {{QString(), "error in the engine configuration '$CONF', line 2: definition 'DATA1' has "
                              "DRIVER " + quotedCut(halfAMegabyte) + "; the drivers are SQLITE and POSTGRESQL."}},
         [halfAMegabyte](const QString& dir) {
             return configurationFile(dir, "[DATA1]\nDRIVER = " + halfAMegabyte.toUtf8() + "\nPATH = /tmp\n");
         }},

        // --- folders
        {"WalDatabaseInAReadOnlyFolder", Place::ReadOnlyWalFolder,
         {{QString(),
           "cannot open '$DIR/data.db': its folder '$DIR' is "
           "read-only, and a database in WAL mode needs to write its -wal and -shm files beside "
           "it; make the folder writable, or take the database out of WAL mode (PRAGMA "
           "journal_mode = DELETE) where it can be written."}}},

        // --- PostgreSQL sessions
        {"CopyTableToStdoutShown", Place::PostgresServer,
         {{"COPY t TO STDOUT", {}, {"COPY"}, QList<QStringList>{{"1\ttea"}, {"2\tmilk"}, {"3\tbread"}}}}},
        {"CopySelectToStdoutOpened", Place::PostgresServer,
         {{"COPY (SELECT id, name FROM t ORDER BY id) TO STDOUT", {}, {"COPY"},
           QList<QStringList>{{"1\ttea"}, {"2\tmilk"}, {"3\tbread"}}}}},
        {"CopyAsCsvWithAHeader", Place::PostgresServer,
         {{"COPY (SELECT id, name FROM t WHERE id < 3 ORDER BY id) TO STDOUT WITH (FORMAT csv, HEADER)",
           {}, {"COPY"}, QList<QStringList>{{"id,name"}, {"1,tea"}, {"2,milk"}}}}},
        {"CopyInBinary", Place::PostgresServer,
         {{"COPY (SELECT 1 AS one) TO STDOUT (FORMAT binary)", {}, {"COPY"},
           QList<QStringList>{{"(BLOB, 29 bytes)"}, {"(BLOB, 2 bytes)"}}}}},
        {"CopyOfManyRowsLeftAfterTheFirstScreen", Place::PostgresServer,
         {{"COPY (SELECT g FROM generate_series(1, 3000000) g) TO STDOUT", {}, {"COPY"}}}},
        {"CopyFromStdin", Place::PostgresServer,
         {{"COPY t FROM STDIN", copyInRefusal},
          {"SELECT count(*) FROM t", {}, {"count"}, QList<QStringList>{{"3"}}}}},
        {"CopyFromStdinOpened", Place::PostgresServer, {{"COPY t FROM STDIN -- select", copyInRefusal}}},
        {"CopyToAFileOnTheServer", Place::PostgresServer,
         {{"COPY t TO '/tmp/tarnwick-copy'",
           "must be superuser or have privileges of the pg_write_server_files role to COPY to a file\n"
           "HINT: Anyone can COPY to stdout or from stdin. psql's \\copy command also works for anyone."}}},
        {"FloodOfNotifications", Place::PostgresServer,
         {{"LISTEN ch"},
          {QString::fromStdString("DO $$ BEGIN " + floodOfNotifications + "; END $$")},
          {"SELECT count(*) FROM t", {}, {"count"}, QList<QStringList>{{"3"}},
           "DO $$ BEGIN " + floodOfNotifications + "; END $$"}},
         {}, 64},
    };
}

class HostileCases : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        const HostileCase& c = GetParam();
        if (c.place == Place::PostgresServer) {
            server().exec("DROP TABLE IF EXISTS t; CREATE TABLE t(id integer PRIMARY KEY, name text);"
                          "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
                          "ALTER TABLE t OWNER TO " + std::string(PgServer::user));
            config.write(postgresDefinition());
        } else if (c.place == Place::Configuration) {
            configPath = c.make(dir.folder());
            environment.emplace("TARNWICK_ENGINE_CONFIG", QFile::encodeName(configPath));
        }
    }

    QString select(const QString& file)
    {
        if (GetParam().place == Place::PostgresServer)
            return selectDatabase(window, file, QString::fromUtf8(PgServer::password));
        return selectDatabase(window, file);
    }
    QString run(const QString& text) { return runStatement(window, text); }
    // What the case's placeholders stand for.
    QString placed(QString text, const QString& folder) const
    {
        return text.replace(QStringLiteral("$DIR"), folder).replace(QStringLiteral("$CONF"), configPath);
    }
    void behindTheBack(const std::string& sql, const QString& file) const
    {
        if (sql.empty())
            return;
        if (GetParam().place == Place::PostgresServer)
            server().exec(sql);
        else
            makeSqliteFile(file, sql.c_str());
    }
    void expectShown(const Step& step) const
    {
        QAbstractItemModel& grid = *window.DBGrid1->model();
        EXPECT_EQ(titles(grid), step.titles);
        if (step.rows) {
            EXPECT_EQ(rows(grid), *step.rows);
        } else if (step.titles.isEmpty()) {
            EXPECT_EQ(grid.rowCount(), 0);
        }
    }

    TempDir dir;
    SqliteFolder data{threeRows};
    EngineConfig config{data.definition()};
    QString configPath;
    std::optional<ScopedEnvironment> environment;
    TMainFrm window;
};

TEST_P(HostileCases, EndInAResultOrAClearMessage)
{
    const HostileCase& c = GetParam();
    const QString folder =
        c.place == Place::SqliteFile ? QFileInfo(data.file()).absolutePath() : dir.folder();
    const QString file =
        c.place == Place::ReadOnlyWalFolder ? dir.filePath(QStringLiteral("data.db")) : data.file();
    std::optional<ReadOnlyFolder> readOnly;
    if (c.place == Place::ReadOnlyWalFolder) {
        readOnly.emplace(folder);
        if (!readOnly->unavailable().isEmpty())
            GTEST_SKIP() << readOnly->unavailable().toStdString();
        makeSqliteFile(file, "PRAGMA journal_mode = WAL; CREATE TABLE t(id INTEGER PRIMARY KEY);");
        ASSERT_TRUE(readOnly->seal());
    }
    if (c.place == Place::SqliteFile && c.make)
        c.make(folder);
    if (c.place == Place::PostgresServer) {
        ASSERT_EQ(select(dir.filePath(QStringLiteral("any.db"))), QString());
    }

    const long residentBefore = residentMb();
    for (const Step& step : c.steps) {
        const Watchdog watchdog(c.name + ": " + step.text.left(80).toStdString(), std::chrono::seconds(60));
        behindTheBack(step.behindTheBack, file);
        const QString failure = step.text.isEmpty() ? select(file) : run(placed(step.text, folder));
        EXPECT_EQ(failure, placed(step.failure, folder)) << step.text.left(80).toStdString();
        expectShown(step);
    }
    // AddressSanitizer keeps freed memory in quarantine, so resident memory
    // says nothing about what the program holds there.
    if (c.residentGrowthLimitMb > 0 && !addressSanitized) {
        EXPECT_LE(residentMb() - residentBefore, c.residentGrowthLimitMb)
            << "resident memory grew from " << residentBefore << " MB to " << residentMb() << " MB";
    }

    // The program lives on: with a sound configuration the next selection and run work.
    environment.reset();
    const Watchdog watchdog(c.name + ": the next run", std::chrono::seconds(60));
    if (c.place != Place::PostgresServer) {
        ASSERT_EQ(select(data.file()), QString());
    }
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) AS n FROM t")), QString());
    EXPECT_EQ(rows(*window.DBGrid1->model()), QList<QStringList>{{"3"}});
    if (c.place == Place::SqliteFile) {
        EXPECT_EQ(integrityOf(data.file()), "ok");
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
