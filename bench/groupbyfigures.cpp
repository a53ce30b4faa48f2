#include "groupbyfigures.h"

#include "folderconnection.h"
#include "measure.h"

#include "engine/statement.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// The time of one GROUP BY on a fresh connection to directory, its groups all fetched.
double groupByOnce(const std::string& directory)
{
    const std::int64_t start = monotonicNs();
    auto connection = connectFolder(directory);
    auto cursor = connection->prepare("SELECT city, count(*), sum(amount) FROM big GROUP BY city")->open();
    const std::size_t groups = fetchAllRows(*cursor);
    if (groups == 0)
        throw std::runtime_error("no groups in " + directory);
    return msSince(start);
}

} // namespace

void groupByFigures(const std::string& csvDirectory, const std::string& sqliteDirectory, int rounds)
{
    double csv = std::numeric_limits<double>::max();
    double sqlite = csv;
    for (int round = 0; round < rounds; ++round) {
        csv = std::min(csv, groupByOnce(csvDirectory));
        sqlite = std::min(sqlite, groupByOnce(sqliteDirectory));
    }
    std::printf("csv_group_by_ms: %.1f\nsqlite_group_by_ms: %.1f\n", csv, sqlite);
}
