#pragma once

#include "../engine/filebytes.h"
#include "../engine/sqlitefixture.h"
#include "tempdir.h"

#include "engine/connection.h"
#include "engine/sqlite/sqlitedriver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, each value as text ("NULL" for NULL).
inline Rows rowsOf(engine::Connection& c, const std::string& sql)
{
    auto cursor = c.prepare(sql)->open();
    const int columns = static_cast<int>(cursor->columns().size());
    Rows rows;
    for (bool more = true; more;) {
        engine::RowBatch batch(columns);
        more = cursor->fetch(batch, 1000);
        for (std::size_t r = 0; r < batch.rowCount(); ++r) {
            std::vector<std::string> row;
            for (int i = 0; i < columns; ++i) {
                const engine::Value v = batch.value(r, i);
                switch (v.type) {
                case engine::ValueType::Null:
                    row.push_back("NULL");
                    break;
                case engine::ValueType::Integer:
                    row.push_back(std::to_string(v.integer));
                    break;
                case engine::ValueType::Real:
                    row.push_back(std::to_string(v.real));
                    break;
                default:
                    row.emplace_back(v.bytes);
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The names of the files in dir, sorted.
// How fetching the rest of a result of `columns` columns fails; empty where
// it reaches the end.
inline std::string failureOfTheRest(engine::Cursor& cursor, int columns)
{
    return engineError([&] {
        for (bool more = true; more;) {
            engine::RowBatch rest(columns);
            more = cursor.fetch(rest, 1000);
        }
    });
}

inline std::vector<std::string> namesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::unique_ptr<engine::Connection> connectFolder(const TempDir& dir,
                                                         const std::string& codePage = "")
{
    engine::Definition d = sqliteDefinition(dir.slashed());
    if (!codePage.empty())
        d.parameters.set("CODE PAGE", codePage);
    return engine::connectSqlite(d);
}

// Every row of a statement on the folder, each value as `shown` gives it and
// the values separated by " | ", then the failure, if any; fetched seven
// rows at a time.
inline std::vector<std::string> rowsThroughSql(const TempDir& dir, const std::string& select,
                                               const std::function<std::string(const engine::Value&)>& shown)
{
    std::vector<std::string> seen;
    try {
        auto c = connectFolder(dir);
        auto cursor = c->prepare(select)->open();
        const int columns = static_cast<int>(cursor->columns().size());
        for (bool more = true; more;) {
            engine::RowBatch batch(columns);
            more = cursor->fetch(batch, 7);
            for (std::size_t r = 0; r < batch.rowCount(); ++r) {
                std::string line;
                for (int i = 0; i < columns; ++i)
                    line += (i ? " | " : "") + shown(batch.value(r, i));
                seen.push_back(line);
            }
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

inline void run(engine::Connection& c, const std::string& sql)
{
    c.prepare(sql)->execute();
}
