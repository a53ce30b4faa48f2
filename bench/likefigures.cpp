#include "likefigures.h"

#include "measure.h"

#include "engine/sqlite/unicodecase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using DatabasePtr = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

constexpr long long texts = 1000000;

// Patterns of the usual kinds: a prefix, a word inside, a single character
// and a miss that reads every text to its end.
constexpr const char* counting =
    "SELECT (SELECT count(*) FROM t WHERE s LIKE 'Customer 12%'),"
    " (SELECT count(*) FROM t WHERE s LIKE '%main street%'),"
    " (SELECT count(*) FROM t WHERE s LIKE '%_7 M%'),"
    " (SELECT count(*) FROM t WHERE s LIKE '%nowhere%')";

void run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error(std::string("cannot run ") + sql + ": " + text);
    }
}

DatabasePtr textsInMemory()
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabasePtr db(raw, &sqlite3_close);
    run(db.get(), ("CREATE TABLE t(s TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < " + std::to_string(texts) + ") INSERT INTO t SELECT printf('Customer %d, %d "
                   "Main Street, flat %d', i, i % 997, i % 89) FROM n").c_str());
    return db;
}

// Milliseconds of one run of the counting query, and its answer.
double timed(sqlite3* db, std::string& answer)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, counting, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare the LIKE query: ") + sqlite3_errmsg(db));
    const std::int64_t start = monotonicNs();
    if (sqlite3_step(statement) != SQLITE_ROW) {
        sqlite3_finalize(statement);
        throw std::runtime_error(std::string("the LIKE query failed: ") + sqlite3_errmsg(db));
    }
    const double ms = msSince(start);
    answer.clear();
    for (int c = 0; c < 4; ++c)
        answer += std::to_string(sqlite3_column_int64(statement, c)) + " ";
    sqlite3_finalize(statement);
    return ms;
}

} // namespace

void likeFigures(int rounds)
{
    DatabasePtr own = textsInMemory();
    DatabasePtr unicode = textsInMemory();
    engine::installUnicodeCase(unicode.get());
    double ownBest = 1e300;
    double unicodeBest = 1e300;
    std::string ownAnswer;
    std::string unicodeAnswer;
    for (int round = 0; round < rounds; ++round) {
        ownBest = std::min(ownBest, timed(own.get(), ownAnswer));
        unicodeBest = std::min(unicodeBest, timed(unicode.get(), unicodeAnswer));
        if (ownAnswer != unicodeAnswer)
            throw std::runtime_error("the counts differ: SQLite's " + ownAnswer + ", ours " + unicodeAnswer);
    }
    std::fprintf(stderr, "LIKE counts %s\n", unicodeAnswer.c_str());
    std::printf("like_ascii_ms: %.1f\nlike_sqlite_ms: %.1f\n", unicodeBest, ownBest);
}
