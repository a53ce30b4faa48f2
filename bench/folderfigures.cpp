#include "folderfigures.h"

#include "folderconnection.h"
#include "measure.h"

#include "engine/rowbatch.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace {

std::string fileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "t%05d.csv", index);
    return name;
}

} // namespace

void makeFolderOfFiles(const std::string& directory, int files)
{
    const std::filesystem::path dir(directory);
    if (std::filesystem::exists(dir / fileName(files - 1)))
        return;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) {
        std::ofstream out(dir / fileName(i), std::ios::binary);
        out << "id,name,amount\n";
        for (int row = 1; row <= 10; ++row)
            out << row << ",name" << row << ',' << row * 1.5 << '\n';
        if (!out)
            throw std::runtime_error("cannot write " + (dir / fileName(i)).string());
    }
}

void folderConnectFigures(const std::string& directory, int rounds, const std::string& label)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files += entry.path().extension() == ".csv";
    const std::string sql = "SELECT count(*) FROM t" + fileName(files / 2).substr(1, 5);
    double best = std::numeric_limits<double>::max();
    std::int64_t rows = 0;
    for (int round = 0; round < rounds + 1; ++round) { // the first round warms the page cache
        const std::int64_t start = monotonicNs();
        auto connection = connectFolder(directory);
        auto cursor = connection->prepare(sql)->open();
        engine::RowBatch batch(1);
        cursor->fetch(batch, 1);
        const double ms = msSince(start);
        rows = batch.value(0, 0).integer;
        if (round > 0)
            best = std::min(best, ms);
    }
    if (rows != 10)
        throw std::runtime_error("the middle file of " + directory + " has " + std::to_string(rows)
                                 + " rows, not 10");
    std::printf("folder_connect_ms_%s: %.1f\n", label.c_str(), best);
}
