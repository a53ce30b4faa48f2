#pragma once

#include <cstdint>
#include <string>

// DIR/big.csv with ROWS rows of three columns (about 29 bytes a row, 143 MB for 5,000,000).
void makeUpdateCsv(const std::string& directory, std::int64_t rows);

// csv_update_all_rss_mb: the peak memory of a process that updates every
// row of DIR/big.csv in one statement. Meant for a fresh process.
void csvUpdateAllFigures(const std::string& directory);

// create_as_peak_rss_mb: the peak memory of a process that makes DIR/NAME
// (x.csv unless told) of ROWS generated rows with CREATE TABLE ... AS
// SELECT, removed again. Meant for a fresh process.
void createAsFigures(const std::string& directory, std::int64_t rows,
                     const std::string& name = "x.csv");
