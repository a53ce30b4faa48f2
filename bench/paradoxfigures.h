#pragma once

#include <cstdint>
#include <string>

// Makes the Paradox table at path (written with pxlib) holding the rows of
// the bench's SQLite table "big" of the same size: id, name, amount, day.
// Kept when it already holds that many records.
void makeParadoxTable(const std::string& path, std::int64_t rows);
