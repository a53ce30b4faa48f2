// The window stays alive while the engine works, on both engines: it goes
// on painting, input made during a run is dropped, Esc cancels the statement
// and leaves the data as before, closing the window during a run ends the
// program with 0. Results read on in the background after the first rows.

#include "pgdefinitiontext.h"
#include "pgserverenvironment.h"
#include "tempdir.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/results/gridmodel.h"
#include "db/connection/query.h"
#include "db/connection/resultdrain.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../faults/faulttesting.h"
#include "../faults/watchdog.h"
#include "../ui/modalboxcloser.h"
#include "windowtesting.h"
#include "connectescape.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <fstream>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

using namespace testing_db;
using namespace testing_window;
using namespace testing_faults;
using namespace testing_query;

namespace {

const QString cancelled = QStringLiteral("Query1: The statement was cancelled.");

// Runs the application's event loop until the last window closes; a close
// that never comes ends it after 20 s with 1.
int execUntilClosed()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { qApp->exit(1); });
    guard.start(20000);
    return qApp->exec();
}

// What differs between the engines; every statement works on t (three rows)
// and log (empty).
struct Engine {
    const char* name;
    bool postgres;
    QString endless;    // runs until stopped
    QString slowUpdate; // changes t row by row, a second or more a row
    int updateEscMs;    // when Esc comes: after the first row changed
    QString slowInsert; // adds one row to log in a second or two
    // After a cancel inside the user's own transaction: what a read says,
    // and what ending the transaction with ROLLBACK says.
    QString readAfterCancelInTransaction;
    QString rollbackAfterCancelInTransaction;
    // Copies of a huge value at the memory's peak (the engine's and ours),
    // and whether the engine keeps room for it afterwards: libpq reads a
    // message whole into its input buffer, copies it into a result, and
    // keeps the grown buffer while the connection lives.
    int peakCopies;
    bool engineKeepsRoom;
};

void PrintTo(const Engine& engine, std::ostream* out)
{
    *out << engine.name;
}

const char* const sqliteTables =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
    "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
    "CREATE TABLE log(n INTEGER);"
    "CREATE TABLE small(x INTEGER);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
    "INSERT INTO small SELECT i FROM n;";

const Engine engines[] = {
    {"Sqlite", false,
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"),
     QStringLiteral("UPDATE t SET name = name || (SELECT count(*) FROM small a, small b, small c "
                    "WHERE a.x + b.x + c.x > t.id)"),
     2500, QStringLiteral("INSERT INTO log SELECT count(*) FROM small a, small b, small c"),
     // SQLite rolled the whole transaction back: no transaction is open.
     QString(), QStringLiteral("cannot run the statement: cannot rollback - no transaction is active."),
     2, false},
    {"Postgres", true, QStringLiteral("SELECT pg_sleep(600)"),
     QStringLiteral("UPDATE t SET name = name || CAST(pg_sleep(1) AS text)"), 1500,
     QStringLiteral("INSERT INTO log SELECT 1 FROM pg_sleep(1.5)"),
     // PostgreSQL keeps the failed transaction until it is ended.
     QStringLiteral("current transaction is aborted, commands ignored until end of transaction block."),
     QString(), 3, true},
};

// Counts the paint events of a window and its controls.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == &window_)
            ++count_;
        return false;
    }

private:
    QWidget& window_;
    int count_ = 0;
};

class LiveRun : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            server().exec("DROP TABLE IF EXISTS t, log; CREATE TABLE t(id integer PRIMARY KEY, name text);"
                          "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
                          "CREATE TABLE log(n integer);"
                          "ALTER TABLE t OWNER TO " + std::string(PgServer::user) + ";"
                          "ALTER TABLE log OWNER TO " + std::string(PgServer::user));
            config.write(postgresDefinition());
        }
        openDatabase(*window, folder.file(), loginPassword(GetParam().postgres));
    }

    // Runs text with a click, doing during() after ms milliseconds; returns
    // the texts of the error boxes shown.
    QStringList run(const QString& text, int ms = 0, const std::function<void()>& during = {})
    {
        return clickRun(*window, text, ms, during);
    }
    void pressEscape() { QTest::keyClick(window->Memo1, Qt::Key_Escape); }
    QList<QStringList> shown() const { return rows(*window->DBGrid1->model()); }
    QList<QStringList> names()
    {
        EXPECT_EQ(run(QStringLiteral("SELECT name FROM t ORDER BY id")), QStringList());
        return shown();
    }

    SqliteFolder folder{sqliteTables};
    EngineConfig config{folder.definition()};
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      std::chrono::seconds(120)};
};

const QList<QStringList> namesBefore = {{"tea"}, {"milk"}, {"bread"}};

TEST_P(LiveRun, PaintsWhileAStatementRunsAndEscCancelsIt)
{
    PaintCounter paints(*window);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, window.get(), [this] { window->update(); });
    repaint.start(20);
    int paintsDuringRun = -1;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    const QStringList boxes = run(GetParam().endless, 700, [&] {
        paintsDuringRun = paints.count();
        cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        pressEscape();
    });
    EXPECT_GE(paintsDuringRun, 10) << "the window did not paint while the statement ran";
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_EQ(boxes, QStringList{cancelled});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t")), QStringList());
    EXPECT_EQ(shown(), QList<QStringList>{{"3"}});
}

TEST_P(LiveRun, CancelledUpdateLeavesTheTableAsBefore)
{
    EXPECT_EQ(run(GetParam().slowUpdate, GetParam().updateEscMs, [this] { pressEscape(); }),
              QStringList{cancelled});
    EXPECT_EQ(names(), namesBefore);
    if (!GetParam().postgres) {
        EXPECT_EQ(integrityOf(folder.file()), "ok");
    }
}

// Inside a transaction of the user's own, the engine decides what a cancel
// undoes; either way the change made before it in the transaction is gone
// once the transaction ends.
TEST_P(LiveRun, CancelInsideTheUsersTransactionLeavesItAsTheEngineDoes)
{
    ASSERT_EQ(run(QStringLiteral("BEGIN")), QStringList());
    ASSERT_EQ(run(QStringLiteral("UPDATE t SET name = 'changed' WHERE id = 1")), QStringList());
    EXPECT_EQ(run(GetParam().slowUpdate, GetParam().updateEscMs, [this] { pressEscape(); }),
              QStringList{cancelled});
    const QString read = GetParam().readAfterCancelInTransaction;
    EXPECT_EQ(run(QStringLiteral("SELECT name FROM t WHERE id = 1")),
              read.isEmpty() ? QStringList() : QStringList{read});
    const QString rollback = GetParam().rollbackAfterCancelInTransaction;
    EXPECT_EQ(run(QStringLiteral("ROLLBACK")), rollback.isEmpty() ? QStringList() : QStringList{rollback});
    EXPECT_EQ(names(), namesBefore);
}

TEST_P(LiveRun, ClicksAndKeysDuringARunDoNothingAfterwards)
{
    DialogAnswers noDialog; // a file dialog opened afterwards fails the test
    const QString statement = GetParam().slowInsert;
    EXPECT_EQ(run(statement, 300, [this] {
                  QTest::mouseClick(window->RunBtn, Qt::LeftButton);
                  QTest::mouseClick(window->RunBtn, Qt::LeftButton);
                  QTest::mouseClick(window->OpenBtn, Qt::LeftButton);
                  QTest::keyClicks(window->Memo1, QStringLiteral("typed"));
              }),
              QStringList());
    QTest::qWait(200);
    EXPECT_EQ(window->Memo1->toPlainText(), statement);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM log")), QStringList());
    EXPECT_EQ(shown(), QList<QStringList>{{"1"}}) << "the insert ran more than once";
}

TEST_P(LiveRun, ClosingTheWindowDuringARunEndsTheProgramWithZero)
{
    window->Memo1->setPlainText(GetParam().slowUpdate);
    QTimer::singleShot(0, window.get(), [this] { QTest::mouseClick(window->RunBtn, Qt::LeftButton); });
    QTimer::singleShot(GetParam().updateEscMs, window.get(), [this] { window->close(); });
    ModalBoxCloser boxes;
    EXPECT_EQ(execUntilClosed(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text.toStdString();
    if (GetParam().postgres) {
        EXPECT_EQ(server().queryValue("SELECT string_agg(name, ',' ORDER BY id) FROM t"), "tea,milk,bread");
    } else {
        EXPECT_EQ(integrityOf(folder.file()), "ok");
        EXPECT_EQ(textOnDisk(folder.file(), "SELECT group_concat(name, ',') FROM t"), "tea,milk,bread");
    }
}

// The server process of the session stops answering (SIGSTOP) while a
// statement runs; Esc and closing the window still end the run: the cancel
// request goes unanswered, so the connection is cut and counts as lost.
TEST(ServerThatStopsAnswering, EscAndCloseStillEndTheRun)
{
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "Esc");
        const Watchdog watchdog("a run on a server that stopped answering", std::chrono::seconds(60));
        TempDir dir;
        EngineConfig config{postgresDefinition()};
        TMainFrm window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        {
            DialogAnswers answers;
            answers.then(chooseFile(dir.filePath(QStringLiteral("any.db"))))
                .then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
            QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
        }
        ASSERT_TRUE(window.MainDB->connected());
        const std::string backend = server().queryValue(
            "SELECT pid FROM pg_stat_activity WHERE application_name = 'tarnwick'");
        ASSERT_FALSE(backend.empty());
        const pid_t pid = std::stoi(backend);

        ModalBoxCloser boxes;
        window.Memo1->setPlainText(QStringLiteral("SELECT pg_sleep(30)"));
        QTimer::singleShot(300, &window, [&] {
            ::kill(pid, SIGSTOP);
            if (closing)
                window.close();
            else
                QTest::keyClick(window.Memo1, Qt::Key_Escape);
        });
        int exitCode = -1;
        if (closing) {
            QTimer::singleShot(0, &window, [&] { QTest::mouseClick(window.RunBtn, Qt::LeftButton); });
            exitCode = execUntilClosed();
        } else {
            QTest::mouseClick(window.RunBtn, Qt::LeftButton);
        }
        ::kill(pid, SIGCONT);
        if (closing) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_FALSE(window.isVisible());
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown().front().text, cancelled);
            EXPECT_FALSE(window.MainDB->connected()) << "the cut connection still counts as open";
        }
    }
}

// This process's resident memory, now and at its peak since the last reset, in MB.
long statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    long kilobytes = -1;
    while (status >> word) {
        if (word == key) {
            status >> kilobytes;
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    return kilobytes / 1024;
}

bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// One value far larger than the cache's memory budget: the program's memory
// peaks at the budget and the copies the engine and we make, the value is
// held once while shown, and it goes once another result replaces it.
TEST_P(LiveRun, AHugeValueIsHeldOnceWhileShown)
{
    constexpr long valueMb = 300;
    const QString statement = GetParam().postgres
        ? QStringLiteral("SELECT repeat('x', %1) AS v").arg(valueMb << 20)
        : QStringLiteral("SELECT zeroblob(%1) AS v").arg(valueMb << 20);
    ASSERT_TRUE(resetPeakMemory()) << "the kernel cannot reset the peak";
    const long before = statusMb("VmRSS:");
    ASSERT_EQ(run(statement), QStringList());
    QTest::qWait(300);
    ASSERT_EQ(window->DBGrid1->model()->rowCount(), 1);
    const long peak = statusMb("VmHWM:") - before;
    std::printf("a %ld MB value: peak %ld MB above the start, %ld MB while shown\n", valueMb, peak,
                statusMb("VmRSS:") - before);
    const long keptByEngine = GetParam().engineKeepsRoom ? valueMb : 0;
    EXPECT_LE(peak, 256 + GetParam().peakCopies * valueMb + 32);
    EXPECT_LE(statusMb("VmRSS:") - before, keptByEngine + valueMb + 32) << "held more than once while shown";
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t")), QStringList());
    EXPECT_LE(statusMb("VmRSS:") - before, keptByEngine + 64) << "the value stayed in memory";
}

// A socket listening on loopback whose connections the kernel takes and
// nobody ever reads.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd_, 4) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// A server that takes the connection and never answers: Esc ends the
// connect long before libpq's own timeout, and nothing stays connected.
TEST(ConnectThatWaits, EscCancelsIt)
{
    const Watchdog watchdog("a connect to a server that never answers", std::chrono::seconds(60));
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    TempDir dir;
    EngineConfig config{"[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = 127.0.0.1\nPORT = "
                        + QByteArray::number(silent.port()) + "\nDATABASE NAME = shop\n"};
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ModalBoxCloser boxes;
    std::optional<DialogAnswers> answers(std::in_place);
    answers->then(chooseFile(dir.filePath(QStringLiteral("any.db"))));
    const EscOnceTheConnectWaits escape(window, answers, 100);
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9))
        << "the connect ran into libpq's own timeout";
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front().text, "MainDB: Connecting to the database was cancelled.");
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(, LiveRun, ::testing::ValuesIn(engines),
                         [](const auto& info) { return std::string(info.param.name); });

// A SQLite result of a million rows, read on in the background.
class Drain : public ::testing::Test {
protected:
    void SetUp() override
    {
        openDatabase(*window, folder.file());
    }
    QStringList run(const QString& text)
    {
        return clickRun(*window, text);
    }
    GridModel& grid() const { return *window->DBGrid1->gridModel(); }
    bool reading() const { return window->Query1->reader() && window->Query1->reader()->running(); }
    // Whether another connection can write at once, without waiting for a lock.
    int writeElsewhere() const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(folder.file()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "INSERT INTO log VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    }

    SqliteFolder folder{"CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE log(n INTEGER);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                        "INSERT INTO big SELECT i, 'row ' || i FROM n;"};
    EngineConfig config{folder.definition()};
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      std::chrono::seconds(120)};
};

TEST_F(Drain, TheReadLockGoesOnceTheLastRowIsRead)
{
    ASSERT_EQ(run(QStringLiteral("SELECT * FROM big")), QStringList());
    EXPECT_EQ(grid().rowCount(), int(TQuery::firstRows));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().rowCount() == 1000000; }, 60000)) << grid().rowCount();
    EXPECT_FALSE(grid().canFetchMore(QModelIndex()));
    EXPECT_EQ(writeElsewhere(), SQLITE_OK) << "the result still holds its read lock";
    EXPECT_EQ(grid().index(999999, 1).data().toString(), QStringLiteral("row 1000000"));
}

TEST_F(Drain, CtrlEndWhileRowsArriveGoesToTheTrueLastRow)
{
    ASSERT_EQ(run(QStringLiteral("SELECT * FROM big ORDER BY id DESC")), QStringList());
    ASSERT_TRUE(reading());
    QTest::keyClick(window->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window->DBGrid1->currentIndex().row(), 999999);
    EXPECT_EQ(window->DBGrid1->currentIndex().data().toString(), QStringLiteral("1"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Esc, or the next run, stops a result without end; the rows read stay
// until the next run replaces them.
TEST_F(Drain, AResultWithoutEndStopsOnEscOrTheNextRun)
{
    const QString endless =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
    ASSERT_EQ(run(endless), QStringList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().rowCount() > 100000; }, 30000));
    QTest::keyClick(window->DBGrid1, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reading(); }, 5000)) << "Esc did not stop the reading";
    QTest::qWait(50);
    const int rows = grid().rowCount();
    EXPECT_EQ(grid().index(rows - 1, 0).data().toString(), QString::number(rows));
    QTest::qWait(200);
    EXPECT_EQ(grid().rowCount(), rows);
    EXPECT_EQ(writeElsewhere(), SQLITE_OK);

    ASSERT_EQ(run(endless), QStringList());
    ASSERT_TRUE(reading());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM big")), QStringList());
    EXPECT_EQ(testing_query::rows(grid()), QList<QStringList>{{"1000000"}});
}

// A row that fails after the first screenful: the failure is shown once,
// the rows read before it stay, and the next run works.
TEST_F(Drain, AFailureWhileRowsArriveIsShownOnceAndTheRowsStay)
{
    ModalBoxCloser boxes;
    window->Memo1->setPlainText(QStringLiteral(
        "SELECT CASE WHEN id = 150000 THEN abs(-9223372036854775807 - 1) ELSE id END FROM big ORDER BY id"));
    QTest::mouseClick(window->RunBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown().empty(); }, 30000)) << "no error box";
    QTest::qWait(200);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown().front().text.contains(QStringLiteral("integer overflow")))
        << boxes.shown().front().text.toStdString();
    const int rows = grid().rowCount();
    EXPECT_GE(rows, int(TQuery::firstRows));
    EXPECT_LT(rows, 150000);
    EXPECT_EQ(grid().index(rows - 1, 0).data().toString(), QString::number(rows));
    EXPECT_FALSE(reading());

    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM log")), QStringList());
    EXPECT_EQ(testing_query::rows(grid()), QList<QStringList>{{"0"}});
}

} // namespace
