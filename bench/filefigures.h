#pragma once

#include <string>

// Each prints its measurements as "name: value" lines, names starting with
// `label` where one is given.

// First screen of "SELECT * FROM big" from a table file in each directory,
// best of `rounds` each, taken in turns in one process.
void fileFirstRowsFigures(const std::string& bigDirectory, const std::string& smallDirectory,
                          int rounds, const std::string& label);

// "SELECT * FROM big" run and Ctrl+End to its last row: the time to the
// last row and the process's peak memory after it. Meant for a fresh process.
void fileScanFigures(const std::string& directory, const std::string& label);

// "SELECT * FROM big" through the engine alone, no window: a folder
// connection to directory, every value fetched in batches of 1,000; best of
// `rounds`, connection included.
void engineScanFigures(const std::string& directory, int rounds, const std::string& label);

// UPDATE of the row with id 500000 of directory's big.csv through the
// engine, against copying the file and flushing the copy; best of `rounds`.
void csvUpdateFigures(const std::string& directory, int rounds);
// The same for directory's big.dbf (dbf_update_ms, dbf_copy_ms).
void dbfUpdateFigures(const std::string& directory, int rounds);

// count(*) over the CSV file big.csv of directory through the engine, and
// `wc -l` of it, each the best of `rounds` with the page cache warm.
void csvCountFigures(const std::string& directory, int rounds);

// SELECT * FROM big WHERE amount BETWEEN 0 AND 370 (1% of the rows of
// make-csv) over the CSV file big.csv of directory through the engine,
// every row fetched, and count(*) of the same file, taken in turns, each
// the best of `rounds` with the page cache warm.
void csvFilterFigures(const std::string& directory, int rounds);

// Deciding the dialect and columns of the CSV file at path (mapping it and
// reading its samples), the best of `rounds`.
void csvSniffFigures(const std::string& path, int rounds);
