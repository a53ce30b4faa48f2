#include "filefigures.h"

#include "benchwindow.h"
#include "folderconnection.h"
#include "measure.h"

#include "engine/posix/filedescriptor.h"
#include "engine/files/csv/csvtable.h"
#include "engine/rowbatch.h"
#include "engine/statement.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString selectBig = QStringLiteral("SELECT * FROM big\n");

// Copies from to to with read/write and flushes the copy, as a program that
// saves a changed file in full would.
void copyAndFlush(const std::string& from, const std::string& to)
{
    const engine::files::FileDescriptor in(::open(from.c_str(), O_RDONLY));
    const engine::files::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!in.valid() || !out.valid())
        throw std::runtime_error("cannot copy " + from);
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = ::read(in.get(), buffer.data(), buffer.size())) > 0;)
        if (::write(out.get(), buffer.data(), static_cast<std::size_t>(n)) != n)
            throw std::runtime_error("cannot write " + to);
    ::fsync(out.get());
}

} // namespace

void fileFirstRowsFigures(const std::string& bigDirectory, const std::string& smallDirectory,
                          int rounds, const std::string& label)
{
    const FirstScreens best = bestFirstScreens(bigDirectory, smallDirectory, rounds);
    std::printf("%s_first_rows_ms_big: %.3f\n%s_first_rows_ms_small: %.3f\n", label.c_str(), best.big,
                label.c_str(), best.small);
}

void fileScanFigures(const std::string& directory, const std::string& label)
{
    BenchWindow window;
    window.openDirectory(QString::fromStdString(directory));
    const double ms = window.runToLastRow(selectBig);
    const std::size_t rows = window.rowsRead();
    std::printf("%s_scan_ms: %.1f\n%s_scan_rows: %zu\n%s_peak_rss_mb: %.1f\n", label.c_str(), ms,
                label.c_str(), rows, label.c_str(), peakRssMb());
}

void engineScanFigures(const std::string& directory, int rounds, const std::string& label)
{
    double best = std::numeric_limits<double>::max();
    std::size_t rows = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::int64_t start = monotonicNs();
        auto connection = connectFolder(directory);
        auto cursor = connection->prepare("SELECT * FROM big")->open();
        rows = fetchAllRows(*cursor);
        best = std::min(best, msSince(start));
    }
    std::printf("%s_engine_scan_ms: %.1f\n%s_engine_scan_rows: %zu\n", label.c_str(), best,
                label.c_str(), rows);
}

namespace {

// UPDATE of the row with id 500000 of directory's big.<extension> through
// the engine, against copying the file and flushing the copy; best of
// `rounds`, printed as <extension>_update_ms and <extension>_copy_ms.
void updateFigures(const std::string& directory, const std::string& extension, const std::string& id,
                   int rounds)
{
    const std::string file = (std::filesystem::path(directory) / ("big." + extension)).string();
    const std::string copy =
        (std::filesystem::path(directory).parent_path() / ("big-copy." + extension)).string();
    double update = std::numeric_limits<double>::max();
    double baseline = update;
    for (int round = 0; round < rounds; ++round) {
        auto connection = connectFolder(directory);
        const std::string sql = "UPDATE big SET name = 'changed " + std::to_string(round)
            + "' WHERE id = " + id;
        std::int64_t start = monotonicNs();
        connection->prepare(sql)->execute();
        update = std::min(update, msSince(start));
        connection->close();

        start = monotonicNs();
        copyAndFlush(file, copy);
        baseline = std::min(baseline, msSince(start));
        std::filesystem::remove(copy);
    }
    std::printf("%s_update_ms: %.1f\n%s_copy_ms: %.1f\n", extension.c_str(), update, extension.c_str(),
                baseline);
}

} // namespace

void csvUpdateFigures(const std::string& directory, int rounds)
{
    updateFigures(directory, "csv", "'500000'", rounds);
}

void dbfUpdateFigures(const std::string& directory, int rounds)
{
    updateFigures(directory, "dbf", "500000", rounds);
}

void csvCountFigures(const std::string& directory, int rounds)
{
    const std::string file = (std::filesystem::path(directory) / "big.csv").string();
    const std::string wc = "wc -l '" + file + "' > /dev/null";
    double count = std::numeric_limits<double>::max();
    double lines = count;
    std::int64_t rows = 0;
    for (int round = 0; round < rounds + 1; ++round) { // the first round warms the page cache
        auto connection = connectFolder(directory);
        std::int64_t start = monotonicNs();
        auto cursor = connection->prepare("SELECT count(*) FROM big")->open();
        engine::RowBatch batch(1);
        cursor->fetch(batch, 1);
        const double ms = msSince(start);
        rows = batch.value(0, 0).integer;
        start = monotonicNs();
        if (std::system(wc.c_str()) != 0)
            throw std::runtime_error("wc -l failed on " + file);
        const double wcMs = msSince(start);
        if (round > 0) {
            count = std::min(count, ms);
            lines = std::min(lines, wcMs);
        }
    }
    std::printf("csv_count_ms: %.1f\ncsv_count_rows: %lld\nwc_lines_ms: %.1f\n", count,
                static_cast<long long>(rows), lines);
}

void csvFilterFigures(const std::string& directory, int rounds)
{
    double filter = std::numeric_limits<double>::max();
    double count = filter;
    std::size_t rows = 0;
    for (int round = 0; round < rounds + 1; ++round) { // the first round warms the page cache
        auto connection = connectFolder(directory);
        std::int64_t start = monotonicNs();
        auto cursor = connection->prepare("SELECT * FROM big WHERE amount BETWEEN 0 AND 370")->open();
        rows = fetchAllRows(*cursor);
        const double filterMs = msSince(start);
        start = monotonicNs();
        auto counted = connection->prepare("SELECT count(*) FROM big")->open();
        engine::RowBatch batch(1);
        counted->fetch(batch, 1);
        const double countMs = msSince(start);
        if (round > 0) {
            filter = std::min(filter, filterMs);
            count = std::min(count, countMs);
        }
    }
    std::printf("csv_filter_ms: %.1f\ncsv_filter_rows: %zu\ncsv_filter_count_ms: %.1f\n", filter, rows,
                count);
}

void csvSniffFigures(const std::string& path, int rounds)
{
    double best = std::numeric_limits<double>::max();
    std::size_t columns = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        const std::int64_t start = monotonicNs();
        engine::files::CsvTable table(path, ',', {});
        columns = table.fields().size();
        const double ms = msSince(start);
        if (round > 0)
            best = std::min(best, ms);
    }
    std::printf("csv_sniff_ms: %.3f\ncsv_sniff_columns: %zu\ncsv_sniff_file_mb: %.0f\n", best, columns,
                static_cast<double>(std::filesystem::file_size(path)) / (1 << 20));
}
