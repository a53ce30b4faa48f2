// The dBase reader's own cost: a table of ROWS rows and 6 columns scanned
// through RecordReader, every cell read, over the same rows scanned from an
// SQLite table with sqlite3_step; and the same two scans through the
// engine (SELECT * on a folder connection, fetched in batches). Makes the
// files in DIR (the dBase one through the table writer, which it times
// too), then scans each three times in turns and prints the best of each.
//
//   tarnwick_bench_dbf DIR ROWS

#include "measure.h"

#include "engine/connection.h"
#include "engine/testseam/testseam.h"
#include "engine/cursor.h"
#include "engine/definition.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/rowbatch.h"
#include "engine/sqlite/sqlitedriver.h"
#include "engine/statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace engine::files;

// An empty dBase III table: ID N(10), NAME C(20), QTY N(8), PRICE N(10,2),
// BORN D, OK L; CP866.
void writeEmptyTable(const fs::path& path)
{
    struct F { const char* name; char type; int length; int decimals; };
    const F fields[] = {{"ID", 'N', 10, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 8, 0},
                        {"PRICE", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    const int headerLength = 32 + 32 * 6 + 1;
    int recordLength = 1;
    for (const F& f : fields)
        recordLength += f.length;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(recordLength & 0xFF);
    h[11] = static_cast<char>(recordLength >> 8);
    h[29] = 0x26;
    for (const F& f : fields) {
        std::string d(32, '\0');
        d.replace(0, std::char_traits<char>::length(f.name), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        h += d;
    }
    h += "\x0D\x1A";
    std::ofstream(path, std::ios::binary) << h;
}

Record rowOf(std::int64_t i)
{
    char date[16];
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d", static_cast<int>(i % 25), static_cast<int>(i % 12 + 1),
                  static_cast<int>(i % 28 + 1));
    return {i, std::string("Покупатель ") + std::to_string(i % 100000), i % 1000,
            static_cast<double>(i % 100000) / 100.0, std::string(date), i % 2};
}

void makeDbase(const fs::path& dir, std::int64_t rows)
{
    const fs::path empty = dir / "empty.dbf";
    writeEmptyTable(empty);
    auto table = openDbaseTable(empty, FileOptions{});
    engine::testseam::Changes changes;
    changes.appended.reserve(static_cast<std::size_t>(rows));
    const std::int64_t start = monotonicNs();
    for (std::int64_t i = 0; i < rows; ++i)
        changes.appended.push_back(table->encode(rowOf(i)));
    fs::remove(dir / "big.dbf");
    std::vector<engine::posix::FileWriter> targets;
    targets.push_back(engine::posix::FileWriter::create(dir / "big.dbf"));
    table->write(changes, targets);
    targets.front().finish();
    std::fflush(stdout);
    std::printf("dbf_write_ms: %.1f\n", msSince(start));
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void makeSqlite(const fs::path& path, std::int64_t rows)
{
    fs::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "CREATE TABLE big(id INTEGER, name TEXT, qty INTEGER, price REAL, born TEXT, ok INTEGER);"
                           "BEGIN", nullptr, nullptr, nullptr), db, "create");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO big VALUES(?,?,?,?,?,?)", -1, &insert, nullptr), db, "prepare");
    for (std::int64_t i = 0; i < rows; ++i) {
        const Record r = rowOf(i);
        sqlite3_bind_int64(insert, 1, std::get<std::int64_t>(r[0]));
        sqlite3_bind_text(insert, 2, std::get<std::string>(r[1]).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, std::get<std::int64_t>(r[2]));
        sqlite3_bind_double(insert, 4, std::get<double>(r[3]));
        sqlite3_bind_text(insert, 5, std::get<std::string>(r[4]).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, std::get<std::int64_t>(r[5]));
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// Every value read feeds the checksum, so nothing is optimised away.
std::uint64_t feed(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Integer: return static_cast<std::uint64_t>(v.integer);
    case engine::ValueType::Real: return static_cast<std::uint64_t>(v.real);
    case engine::ValueType::Text:
    case engine::ValueType::Blob:
    case engine::ValueType::Decimal: return v.bytes.size() + (v.bytes.empty() ? 0 : static_cast<unsigned char>(v.bytes[0]));
    case engine::ValueType::Null: break;
    }
    return 0;
}

double scanDbase(const fs::path& path, std::uint64_t& checksum)
{
    const std::int64_t start = monotonicNs();
    auto table = openDbaseTable(path, FileOptions{});
    const int columns = static_cast<int>(table->fields().size());
    auto reader = table->read();
    while (reader->next())
        for (int c = 0; c < columns; ++c)
            checksum += feed(reader->cell(c));
    return msSince(start);
}

double scanSqlite(const fs::path& path, std::uint64_t& checksum)
{
    const std::int64_t start = monotonicNs();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), db, "open");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM big", -1, &s, nullptr), db, "prepare");
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: checksum += static_cast<std::uint64_t>(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: checksum += static_cast<std::uint64_t>(sqlite3_column_double(s, c)); break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(s, c);
                const int bytes = sqlite3_column_bytes(s, c);
                checksum += static_cast<std::uint64_t>(bytes) + (bytes ? text[0] : 0);
                break;
            }
            default: break;
            }
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return msSince(start);
}

// SELECT * FROM table on a connection to folder, every value fetched.
double scanEngine(const fs::path& folder, const std::string& table, std::uint64_t& checksum)
{
    const std::int64_t start = monotonicNs();
    engine::Definition d;
    d.name = "DATA1";
    d.driver = "SQLITE";
    d.origin = "bench";
    d.parameters.set("PATH", folder.string() + "/");
    auto connection = engine::connectSqlite(d);
    auto cursor = connection->prepare("SELECT * FROM " + table)->open();
    const int columns = static_cast<int>(cursor->columns().size());
    engine::RowBatch batch(columns);
    for (bool more = true; more;) {
        batch.clear();
        more = cursor->fetch(batch, 1000);
        for (std::size_t r = 0; r < batch.rowCount(); ++r)
            for (int c = 0; c < columns; ++c)
                checksum += feed(batch.value(r, c));
    }
    return msSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnwick_bench_dbf DIR ROWS\n");
        return 2;
    }
    try {
        const fs::path dir = argv[1];
        const std::int64_t rows = std::stoll(argv[2]);
        fs::create_directories(dir);
        fs::create_directories(dir / "dbf");
        fs::create_directories(dir / "sqlite");
        makeDbase(dir / "dbf", rows);
        fs::remove(dir / "dbf" / "empty.dbf");
        makeSqlite(dir / "sqlite" / "big.db", rows);
        double dbase = 1e300, sqlite = 1e300, dbaseEngine = 1e300, sqliteEngine = 1e300;
        std::uint64_t dbaseSum = 0, sqliteSum = 0, dbaseEngineSum = 0, sqliteEngineSum = 0;
        for (int round = 0; round < 3; ++round) {
            dbase = std::min(dbase, scanDbase(dir / "dbf" / "big.dbf", dbaseSum));
            sqlite = std::min(sqlite, scanSqlite(dir / "sqlite" / "big.db", sqliteSum));
            dbaseEngine = std::min(dbaseEngine, scanEngine(dir / "dbf", "big", dbaseEngineSum));
            sqliteEngine = std::min(sqliteEngine, scanEngine(dir / "sqlite", "big", sqliteEngineSum));
        }
        std::fprintf(stderr, "checksums %llu %llu %llu %llu\n", static_cast<unsigned long long>(dbaseSum),
                     static_cast<unsigned long long>(sqliteSum), static_cast<unsigned long long>(dbaseEngineSum),
                     static_cast<unsigned long long>(sqliteEngineSum));
        std::printf("dbf_reader_ms: %.1f\nsqlite_step_ms: %.1f\ndbf_reader_ratio: %.2f\n", dbase, sqlite,
                    dbase / sqlite);
        std::printf("dbf_engine_scan_ms: %.1f\nsqlite_engine_scan_ms: %.1f\ndbf_engine_scan_ratio: %.2f\n",
                    dbaseEngine, sqliteEngine, dbaseEngine / sqliteEngine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick_bench_dbf: %s\n", e.what());
        return 1;
    }
    return 0;
}
