#include "groupbyfigures.h"

#include "measure.h"

#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/definition.h"
#include "engine/rowbatch.h"
#include "engine/sqlite/sqlitedriver.h"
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
    engine::Definition definition;
    definition.name = "DATA1";
    definition.driver = "SQLITE";
    definition.parameters.set("PATH", directory);
    auto connection = engine::connectSqlite(definition);
    auto cursor = connection->prepare("SELECT city, count(*), sum(amount) FROM big GROUP BY city")->open();
    engine::RowBatch batch(static_cast<int>(cursor->columns().size()));
    std::size_t groups = 0;
    for (bool more = true; more;) {
        batch.clear();
        more = cursor->fetch(batch, 1000);
        groups += batch.rowCount();
    }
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
