#include "engine/sqlite/sqlitesorter.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace engine {

void configureSorter()
{
    // Pages of the default page size (4 KB); SQLite refuses the call with
    // SQLITE_MISUSE once initialized, which leaves its default.
    static const int configured = sqlite3_config(SQLITE_CONFIG_PMASZ, unsigned(sorterRunBytes / 4096));
    (void)configured;
}

void useSorterThreads(sqlite3* db)
{
    const int cores = int(std::thread::hardware_concurrency());
    const int threads = std::clamp(cores - 1, 0, sorterThreads);
    sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, threads);
}

} // namespace engine
