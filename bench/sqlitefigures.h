#pragma once

#include <string>

// Each prints its measurements as "name: value" lines.

// First screen of "SELECT * FROM big" from the two directories' databases,
// best of `rounds` each, taken in turns in one process.
void firstRowsFigures(const std::string& bigDirectory, const std::string& smallDirectory, int rounds);

// "SELECT * FROM big" run, Ctrl+End to its last row, Ctrl+Home back to the
// first: the time to the last row, the statement executions of the run and
// the process's peak memory, each name ending in suffix. Meant for a fresh
// process.
void scanFigures(const std::string& directory, const std::string& suffix = std::string());

// The sqlite3 shell writing the whole table to /dev/null, best of `rounds`.
void shellScanFigures(const std::string& databaseFile, int rounds);

// The plain sqlite3_step loop over the whole table, best of `rounds`.
void rawScanFigures(const std::string& databaseFile, int rounds);
