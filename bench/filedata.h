#pragma once

#include <cstdint>
#include <string>

// Makes the same `rows` rows of six columns (id, name, amount, day, city,
// code; the city in Cyrillic) under directory: csv/big.csv (UTF-8),
// dbf/big.dbf (dBase III, CP866), sqlite/big.db (typed as the dBase table
// gives them) and sqlite-text/big.db (all TEXT, as the CSV file gives them).
// Kept as they are when the CSV file already holds that many rows.
void makeFileTables(const std::string& directory, std::int64_t rows);

// Makes the CSV file alone, of `rows` rows as above, or of rows enough for
// at least `bytes` bytes when rows is 0. Kept as it is when it exists.
void makeCsvFile(const std::string& path, std::int64_t rows, std::int64_t bytes = 0);
