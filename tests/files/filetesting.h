#pragma once

#include "../engine/filebytes.h"
#include "../engine/sqlitefixture.h"
#include "tempdir.h"

#include "engine/connection.h"
#include "engine/sqlite/sqlitedriver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

inline void run(engine::Connection& c, const std::string& sql)
{
    c.prepare(sql)->execute();
}
