#pragma once

struct sqlite3;

namespace engine {

// How SQLite sorts where no index gives the order (GROUP BY, ORDER BY,
// DISTINCT over a table file or an unindexed column): in runs held in memory
// up to sorterRunBytes each, sorted and merged on worker threads, before a
// run goes to a temporary file. A sort so holds at most
// (sorterThreads + 1) × sorterRunBytes in memory, well within the result
// cache's budget, and a large one still spills to disk.
constexpr int sorterThreads = 3;
constexpr int sorterRunBytes = 32 << 20;

// Sets the run size for the whole process. Takes effect only before SQLite
// is first initialized; afterwards SQLite keeps its default (1 MB runs).
void configureSorter();

// Lets db's sorts use the worker threads.
void useSorterThreads(sqlite3* db);

} // namespace engine
