#pragma once

#include <cstdint>
#include <string>

// Makes the same `rows` rows of six columns (id, name, amount, day, city,
// code; the city in Cyrillic) three times under directory: csv/big.csv
// (UTF-8), dbf/big.dbf (dBase III, CP866) and sqlite/big.db. Kept as they
// are when the CSV file already holds that many rows.
void makeFileTables(const std::string& directory, std::int64_t rows);
