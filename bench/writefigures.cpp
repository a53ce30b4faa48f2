#include "writefigures.h"

#include "folderconnection.h"
#include "measure.h"

#include "engine/statement.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

void makeUpdateCsv(const std::string& directory, std::int64_t rows)
{
    const auto file = std::filesystem::path(directory) / "big.csv";
    if (std::filesystem::exists(file))
        return;
    std::filesystem::create_directories(directory);
    const auto partial = std::filesystem::path(directory) / "big.csv.partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "id,name,amount\n";
        char line[64];
        for (std::int64_t i = 1; i <= rows; ++i) {
            const int n = std::snprintf(line, sizeof line, "%lld,name %09lld,%lld\n",
                                        static_cast<long long>(i), static_cast<long long>(i),
                                        static_cast<long long>(i % 100000));
            out.write(line, n);
        }
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file);
}

void csvUpdateAllFigures(const std::string& directory)
{
    auto connection = connectFolder(directory);
    const std::int64_t start = monotonicNs();
    // The same length each run, so that the file stays as large.
    connection->prepare("UPDATE big SET name = upper(name)")->execute();
    const double ms = msSince(start);
    connection->close();
    std::printf("csv_update_all_rss_mb: %.1f\ncsv_update_all_ms: %.1f\n", peakRssMb(), ms);
}

void createAsFigures(const std::string& directory, std::int64_t rows, const std::string& name)
{
    std::filesystem::create_directories(directory);
    const auto file = std::filesystem::path(directory) / name;
    std::filesystem::remove(file);
    {
        auto connection = connectFolder(directory);
        const std::int64_t start = monotonicNs();
        connection
            ->prepare("CREATE TABLE \"" + name + "\" AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                      "SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) + ") SELECT i AS id, "
                      "'name ' || i AS name, i % 100000 AS amount FROM n")
            ->execute();
        const double ms = msSince(start);
        connection->close();
        std::printf("create_as_peak_rss_mb: %.1f\ncreate_as_ms: %.1f\n", peakRssMb(), ms);
    }
    std::filesystem::remove(file);
}
