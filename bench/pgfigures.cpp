#include "pgfigures.h"

#include "benchwindow.h"
#include "measure.h"
#include "spawn.h"

#include "pgserver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace {

// The same columns as the SQLite table: id, a text of 10 to 30 characters,
// a real and an ISO date text.
std::string createTable(const std::string& name, long long rows)
{
    return "CREATE TABLE " + name + " AS SELECT i AS id,"
           " substr(md5(i::text) || md5((i + 1)::text), 1 + i % 31, 10 + i * 7 % 21) AS name,"
           " (i % 100003) * 0.37 - 1000.5 AS amount,"
           " to_char(date '1990-01-01' + (i % 12000)::int, 'YYYY-MM-DD') AS day"
           " FROM generate_series(1, " + std::to_string(rows) + ") AS i;"
           " GRANT SELECT ON " + name + " TO " + PgServer::user + ";";
}

// DATA1 on the server as the test role; the password comes from PGPASSWORD.
void usePostgresConfig(const PgServer& server)
{
    const std::string path = server.socketDirectory().string() + "/engine-postgres.conf";
    std::ofstream(path) << "[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = " << PgServer::host
                        << "\nPORT = " << server.port() << "\nDATABASE NAME = " << PgServer::database
                        << "\nUSER NAME = " << PgServer::user << "\n";
    setenv("TARNWICK_ENGINE_CONFIG", path.c_str(), 1);
    setenv("PGPASSWORD", PgServer::password, 1);
}

} // namespace

void pgFigures(long long bigRows, long long smallRows, int rounds)
{
    PgServer server;
    server.exec(createTable("big", bigRows) + createTable("big_small", smallRows) + " ANALYZE;");
    usePostgresConfig(server);

    BenchWindow window;
    window.openWithoutLogin();
    double big = std::numeric_limits<double>::max();
    double small = big;
    for (int round = 0; round < rounds; ++round) {
        small = std::min(small, window.runToFirstScreen(QStringLiteral("SELECT * FROM big_small\n")));
        big = std::min(big, window.runToFirstScreen(QStringLiteral("SELECT * FROM big\n")));
    }

    const double scan = window.runToLastRow(QStringLiteral("SELECT * FROM big\n"));
    const std::size_t rows = window.rowsRead();

    const double psql = runProgram({"psql", "-X", "-h", PgServer::host, "-p", std::to_string(server.port()), "-U",
                                    PgServer::user, "-d", PgServer::database, "-c", "SELECT * FROM big"});
    std::printf("pg_first_rows_ms_big: %.3f\npg_first_rows_ms_small: %.3f\npg_scan_ms: %.1f\n"
                "pg_scan_rows: %zu\npsql_scan_ms: %.1f\n",
                big, small, scan, rows, psql);
}
