#pragma once

#include <string>

struct RawScan {
    double ms = 0;
    long long rows = 0;
};

// The fastest read of "SELECT * FROM big" in the file at path: a plain
// sqlite3_step loop that reads every column in its own type.
RawScan rawScan(const std::string& path);
