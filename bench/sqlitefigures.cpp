#include "sqlitefigures.h"

#include "benchwindow.h"
#include "measure.h"
#include "rawscan.h"
#include "spawn.h"

#include "engine/engine.h"
#include "engine/testseam/testseam.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace {

const QString selectBig = QStringLiteral("SELECT * FROM big\n");

// The engine's configuration for the bench: DATA1 on SQLite, its path set
// per run by the window as the open command does.
void useSqliteConfig(const std::string& directory)
{
    const std::string path =
        QDir::cleanPath(QDir(QString::fromStdString(directory)).absoluteFilePath("../engine-sqlite.conf"))
            .toStdString();
    std::ofstream(path) << "[DATA1]\nDRIVER = SQLITE\nPATH = " << directory << "\n";
    setenv("TARNWICK_ENGINE_CONFIG", path.c_str(), 1);
}

} // namespace

void firstRowsFigures(const std::string& bigDirectory, const std::string& smallDirectory, int rounds)
{
    useSqliteConfig(bigDirectory);
    const FirstScreens best = bestFirstScreens(bigDirectory, smallDirectory, rounds);
    std::printf("first_rows_ms_big: %.3f\nfirst_rows_ms_small: %.3f\n", best.big, best.small);
}

void scanFigures(const std::string& directory, const std::string& suffix)
{
    useSqliteConfig(directory);
    BenchWindow window;
    window.openDirectory(QString::fromStdString(directory));
    const auto executionsBefore = engine::testseam::executionCount();
    const double ms = window.runToLastRow(selectBig);
    const std::size_t rows = window.rowsRead();
    window.goToFirstRow();
    const char* end = suffix.c_str();
    std::printf("scan_ms%s: %.1f\nscan_rows%s: %zu\nexecutions_per_run%s: %llu\npeak_rss_mb%s: %.1f\n", end, ms,
                end, rows, end, static_cast<unsigned long long>(engine::testseam::executionCount() - executionsBefore), end,
                peakRssMb());
}

void shellScanFigures(const std::string& databaseFile, int rounds)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round)
        best = std::min(best, runProgram({"sqlite3", databaseFile, "SELECT * FROM big"}));
    std::printf("cli_scan_ms: %.1f\n", best);
}

void rawScanFigures(const std::string& databaseFile, int rounds)
{
    RawScan best;
    best.ms = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round) {
        const RawScan scan = rawScan(databaseFile);
        if (scan.ms < best.ms)
            best = scan;
    }
    std::printf("raw_scan_ms: %.1f\nraw_scan_rows: %lld\n", best.ms, best.rows);
}
