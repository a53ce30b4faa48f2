#pragma once

#include <cstdint>
#include <string>

// Makes the SQLite file `path` with the table big(id, name, amount, day) of
// `rows` rows: an integer id, a text of 10 to 30 characters, a real and an
// ISO date text. A file that already holds that many rows is kept as it is.
void makeBigTable(const std::string& path, std::int64_t rows);
