#include "livefigures.h"

#include "benchwindow.h"
#include "measure.h"

#include "pgserver.h"

#include "db/widgets/dbgrid.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

void useConfig(const std::string& file, const std::string& text)
{
    std::ofstream(file) << text;
    setenv("TARNWICK_ENGINE_CONFIG", file.c_str(), 1);
}

void useSqlite(const std::string& directory)
{
    const QString parent = QDir::cleanPath(QDir(QString::fromStdString(directory)).absoluteFilePath(".."));
    useConfig(parent.toStdString() + "/engine-live.conf", "[DATA1]\nDRIVER = SQLITE\nPATH = " + directory + "\n");
}

// Records the paints of a window while it lives and asks for one every 5 ms,
// as a window dragged over it would; the longest gap between two is the stall.
class PaintGaps : public QObject {
public:
    explicit PaintGaps(QWidget& window) : window_(window)
    {
        window.installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, &window, [&window] { window.update(); });
        timer_.start(5);
        last_ = monotonicNs();
    }
    double longestMs() const { return double(longest_) / 1e6; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            const std::int64_t now = monotonicNs();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        }
        return false;
    }

private:
    QWidget& window_;
    QTimer timer_;
    std::int64_t last_ = 0;
    std::int64_t longest_ = 0;
};

// Runs sql with the run button's handler; Esc goes to the editor escAfterMs
// later. Returns the ms from Esc to the handler's return.
double cancelOnce(BenchWindow& bench, const QString& sql, int escAfterMs)
{
    TMainFrm& window = bench.window();
    window.Memo1->setPlainText(sql);
    std::int64_t escAt = 0;
    QTimer::singleShot(escAfterMs, &window, [&] {
        escAt = monotonicNs();
        QTest::keyClick(window.Memo1, Qt::Key_Escape);
    });
    bool failed = false;
    try {
        window.RunBtnClick(window.RunBtn);
    } catch (const std::exception&) {
        failed = true; // the cancel's failure
    }
    const double ms = msSince(escAt);
    if (!failed || escAt == 0)
        throw std::runtime_error("the statement was not cancelled");
    return ms;
}

} // namespace

void uiStallFigures(const std::string& directory)
{
    useSqlite(directory);
    BenchWindow bench;
    bench.openDirectory(QString::fromStdString(directory));
    double longest = 0;
    {
        PaintGaps gaps(bench.window());
        bench.runToFirstScreen(QStringLiteral("SELECT * FROM big\n"));
        bench.goToLastRow();
        bench.goToFirstRow();
        longest = std::max(longest, gaps.longestMs());
        std::printf("ui_stall_ms_rows: %.1f\n", gaps.longestMs());
    }
    {
        PaintGaps gaps(bench.window());
        bench.window().Memo1->setPlainText(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40000000) "
            "SELECT count(*) FROM c"));
        const std::int64_t start = monotonicNs();
        bench.window().RunBtnClick(bench.window().RunBtn);
        std::printf("long_statement_ms: %.0f\nui_stall_ms_statement: %.1f\n", msSince(start), gaps.longestMs());
        longest = std::max(longest, gaps.longestMs());
    }
    std::printf("ui_stall_ms: %.1f\n", longest);
}

void lockReleaseFigures(const std::string& directory)
{
    useSqlite(directory);
    const std::string file = directory + "/big.db";
    sqlite3* writer = nullptr;
    if (sqlite3_open_v2(file.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open '" + file + "'");
    sqlite3_exec(writer, "CREATE TABLE IF NOT EXISTS probe(x)", nullptr, nullptr, nullptr);

    BenchWindow bench;
    bench.openDirectory(QString::fromStdString(directory));
    const std::int64_t start = monotonicNs();
    bench.runToFirstScreen(QStringLiteral("SELECT * FROM big\n"));
    // Probes once the result holds its read lock, so a probe never delays it.
    std::atomic<std::int64_t> writable{0};
    std::thread probe([&] {
        while (sqlite3_exec(writer, "INSERT INTO probe VALUES (1)", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writable = monotonicNs();
    });
    while (writable == 0)
        QTest::qWait(5);
    probe.join();
    sqlite3_exec(writer, "DELETE FROM probe", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    std::printf("lock_release_ms: %.1f\n", double(writable - start) / 1e6);
}

void cancelSqliteFigures(const std::string& directory, int rounds)
{
    useSqlite(directory);
    BenchWindow bench;
    bench.openDirectory(QString::fromStdString(directory));
    double best = std::numeric_limits<double>::max(), worst = 0;
    for (int round = 0; round < rounds; ++round) {
        const double ms = cancelOnce(
            bench, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"),
            300);
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
    std::printf("cancel_ms_sqlite: %.1f\ncancel_ms_sqlite_worst: %.1f\n", best, worst);
}

void cancelPostgresFigures(int rounds)
{
    PgServer server;
    useConfig(server.socketDirectory().string() + "/engine-live.conf",
              "[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = " + std::string(PgServer::host) + "\nPORT = "
                  + std::to_string(server.port()) + "\nDATABASE NAME = " + PgServer::database
                  + "\nUSER NAME = " + PgServer::user + "\n");
    setenv("PGPASSWORD", PgServer::password, 1);
    BenchWindow bench;
    bench.openWithoutLogin();
    double best = std::numeric_limits<double>::max(), worst = 0;
    for (int round = 0; round < rounds; ++round) {
        const double ms = cancelOnce(bench, QStringLiteral("SELECT pg_sleep(60)"), 300);
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
    std::printf("cancel_ms_pg: %.1f\ncancel_ms_pg_worst: %.1f\n", best, worst);
}
