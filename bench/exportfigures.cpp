#include "exportfigures.h"

#include "benchwindow.h"
#include "measure.h"
#include "spawn.h"

#include "db/connection/query.h"
#include "db/connection/resultsave.h"
#include "db/widgets/dbgrid.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace {

std::size_t lineCount(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

} // namespace

void exportFigures(const std::string& directory, const std::string& scratch, int rounds)
{
    const std::string config = scratch + "/engine-export.conf";
    std::ofstream(config) << "[DATA1]\nDRIVER = SQLITE\nPATH = " << directory << "\n";
    setenv("TARNWICK_ENGINE_CONFIG", config.c_str(), 1);
    const std::string ours = scratch + "/tarnwick.csv";
    const std::string shells = scratch + "/sqlite3.csv";

    BenchWindow bench;
    bench.openDirectory(QString::fromStdString(directory));
    TMainFrm& window = bench.window();
    double best = std::numeric_limits<double>::max();
    double bestShell = best;
    for (int round = 0; round < rounds; ++round) {
        const std::int64_t start = monotonicNs();
        bench.runToFirstScreen(QStringLiteral("SELECT * FROM big\n"));
        if (window.DBGrid1->resultSave().save(*window.Query1, QString::fromStdString(ours))
            != ResultSave::Outcome::Saved)
            throw std::runtime_error("the result was not saved");
        best = std::min(best, msSince(start));
        window.Query1->close();

        bestShell = std::min(bestShell, runProgram({"sh", "-c", "sqlite3 -csv -header \"$0\" 'SELECT * FROM big' > \"$1\" && sync \"$1\"",
                                                    directory + "/big.db", shells}));
        const std::size_t lines = lineCount(ours);
        if (lines != lineCount(shells))
            throw std::runtime_error("the saved file and the shell's differ in lines");
        if (round == rounds - 1)
            std::printf("export_lines: %zu\n", lines);
        std::filesystem::remove(ours);
        std::filesystem::remove(shells);
    }
    std::printf("export_ms: %.1f\ncli_export_ms: %.1f\nexport_peak_rss_mb: %.1f\n", best, bestShell, peakRssMb());
}
