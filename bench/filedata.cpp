#include "filedata.h"

#include "engine/files/text/codepage.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

struct BenchRow {
    std::string id, name, amount, day, city, code;
};

const std::array<const char*, 5> cities{"Москва", "Казань", "Тверь", "Омск", "Пермь"};

BenchRow rowOf(std::int64_t i)
{
    static const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    BenchRow r;
    r.id = std::to_string(i);
    r.name = letters.substr(i % 31, 10 + i * 7 % 21);
    if (i % 10 == 0)
        r.name += ", jr";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", (i % 100003) * 0.37 - 1000.5);
    r.amount = buffer;
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", int(1990 + i % 35), int(1 + i % 12),
                  int(1 + i % 28));
    r.day = buffer;
    r.city = cities[i % cities.size()];
    std::snprintf(buffer, sizeof buffer, "C%05d", int(i % 100000));
    r.code = buffer;
    return r;
}

std::string csvField(const std::string& text)
{
    return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
}

void writeCsv(const std::filesystem::path& path, std::int64_t rows, std::int64_t bytes = 0)
{
    std::ofstream out(path, std::ios::binary);
    out << "id,name,amount,day,city,code\n";
    for (std::int64_t i = 1; rows ? i <= rows : out.tellp() < bytes; ++i) {
        const BenchRow r = rowOf(i);
        out << r.id << ',' << csvField(r.name) << ',' << r.amount << ',' << r.day << ',' << r.city
            << ',' << r.code << '\n';
    }
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int k = 0; k < bytes; ++k)
        s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}

struct DbfField {
    const char* name;
    char type;
    int length;
    int decimals;
};

const std::array<DbfField, 6> dbfFields{{{"ID", 'N', 8, 0}, {"NAME", 'C', 34, 0},
                                         {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0},
                                         {"CITY", 'C', 12, 0}, {"CODE", 'C', 6, 0}}};

std::string padded(const std::string& text, int length, bool right)
{
    const std::string pad(static_cast<std::size_t>(length) - text.size(), ' ');
    return right ? pad + text : text + pad;
}

void writeDbf(const std::filesystem::path& path, std::int64_t rows)
{
    const engine::files::CodePage cp866("CP866");
    int recordLength = 1;
    for (const DbfField& f : dbfFields)
        recordLength += f.length;
    std::string header;
    header += '\x03';
    header += "\x7e\x0c\x12"; // last update 2026-12-18
    header += le(static_cast<std::uint32_t>(rows), 4);
    header += le(32 + 32 * dbfFields.size() + 1, 2);
    header += le(static_cast<std::uint32_t>(recordLength), 2);
    header += std::string(17, '\0');
    header += '\x26'; // language driver: CP866
    header += std::string(2, '\0');
    for (const DbfField& f : dbfFields) {
        std::string d(f.name);
        d.resize(11, '\0');
        d += f.type;
        d += std::string(4, '\0');
        d += static_cast<char>(f.length);
        d += static_cast<char>(f.decimals);
        d += std::string(14, '\0');
        header += d;
    }
    header += '\x0d';
    std::ofstream out(path, std::ios::binary);
    out << header;
    for (std::int64_t i = 1; i <= rows; ++i) {
        const BenchRow r = rowOf(i);
        std::string city;
        cp866.fromUtf8(r.city, city);
        std::string day = r.day;
        day.erase(7, 1).erase(4, 1);
        out << ' ' << padded(r.id, 8, true) << padded(r.name, 34, false)
            << padded(r.amount, 12, true) << day << padded(city, 12, false) << r.code;
    }
    out << '\x1a';
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void check(sqlite3* db, int rc, int expected)
{
    if (rc != expected)
        throw std::runtime_error(std::string("bench data: ") + sqlite3_errmsg(db));
}

// The rows as an SQLite table: typed (id INTEGER, amount REAL, as the dBase
// table gives them), or all TEXT (as the CSV file gives them).
void writeSqlite(const std::filesystem::path& path, std::int64_t rows, bool typed)
{
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    check(db, sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(db, sqlite3_close);
    const std::string create = typed
        ? "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, amount REAL, day TEXT, city TEXT, "
          "code TEXT)"
        : "CREATE TABLE big(id TEXT, name TEXT, amount TEXT, day TEXT, city TEXT, code TEXT)";
    check(db, sqlite3_exec(db, ("PRAGMA journal_mode = OFF; BEGIN; " + create).c_str(), nullptr,
                           nullptr, nullptr),
          SQLITE_OK);
    sqlite3_stmt* raw = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO big VALUES (?, ?, ?, ?, ?, ?)", -1, &raw, nullptr),
          SQLITE_OK);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(raw, sqlite3_finalize);
    for (std::int64_t i = 1; i <= rows; ++i) {
        const BenchRow r = rowOf(i);
        if (typed) {
            sqlite3_bind_int64(raw, 1, i);
            sqlite3_bind_double(raw, 3, std::stod(r.amount));
        } else {
            sqlite3_bind_text(raw, 1, r.id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(raw, 3, r.amount.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(raw, 2, r.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 4, r.day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 5, r.city.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 6, r.code.c_str(), -1, SQLITE_TRANSIENT);
        check(db, sqlite3_step(raw), SQLITE_DONE);
        sqlite3_reset(raw);
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// Lines in the CSV file after its header, or -1 when there is none.
std::int64_t csvRows(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::int64_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines - 1;
}

} // namespace

void makeFileTables(const std::string& directory, std::int64_t rows)
{
    const std::filesystem::path root(directory);
    if (csvRows(root / "csv" / "big.csv") == rows)
        return;
    for (const char* kind : {"csv", "dbf", "sqlite", "sqlite-text"})
        std::filesystem::create_directories(root / kind);
    writeDbf(root / "dbf" / "big.dbf", rows);
    writeSqlite(root / "sqlite" / "big.db", rows, true);
    writeSqlite(root / "sqlite-text" / "big.db", rows, false);
    writeCsv(root / "csv" / "big.csv", rows); // last: its row count says all are made
}

void makeCsvFile(const std::string& path, std::int64_t rows, std::int64_t bytes)
{
    if (std::filesystem::exists(path))
        return;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string partial = path + ".partial";
    writeCsv(partial, rows, bytes);
    std::filesystem::rename(partial, path);
}
