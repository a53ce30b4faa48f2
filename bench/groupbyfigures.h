#pragma once

#include <string>

// GROUP BY city with count(*) and sum(amount) over directory's table big,
// through the engine alone (a folder connection, every group fetched), for
// the CSV file in csvDirectory and the SQLite table in sqliteDirectory,
// best of `rounds` each, taken in turns. Prints csv_group_by_ms and
// sqlite_group_by_ms.
void groupByFigures(const std::string& csvDirectory, const std::string& sqliteDirectory, int rounds);
