#include "rawscan.h"

#include "measure.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

RawScan rawScan(const std::string& path)
{
    const std::int64_t start = monotonicNs();
    sqlite3* db = nullptr;
    // NOMUTEX: no lock per call, as a program with one thread can have it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open '" + path + "'");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM big", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot prepare the scan of '" + path + "'");
    }
    RawScan scan;
    // Everything read feeds the checksum, so nothing is optimised away.
    std::uint64_t checksum = 0;
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++scan.rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: checksum += std::uint64_t(sqlite3_column_int64(statement, c)); break;
            case SQLITE_FLOAT: checksum += std::uint64_t(sqlite3_column_double(statement, c)); break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(statement, c);
                const int bytes = sqlite3_column_bytes(statement, c);
                checksum += bytes + (bytes ? text[0] : 0);
                break;
            }
            case SQLITE_BLOB: checksum += std::uint64_t(sqlite3_column_bytes(statement, c)); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("the scan of '" + path + "' failed");
    scan.ms = msSince(start);
    std::fprintf(stderr, "raw scan checksum %llu\n", static_cast<unsigned long long>(checksum));
    return scan;
}
