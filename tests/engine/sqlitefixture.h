#pragma once

#include "engine/engine.h"
#include "engine/error.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

// Makes (or opens) the SQLite file at path and runs sql on it.
inline void makeDatabase(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot make " + path.string());
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot run fixture SQL on " + path.string() + ": " + text);
}

// A SQLITE definition named DATA1 over directory, optionally with DATABASE NAME.
inline engine::Definition sqliteDefinition(const std::string& directory,
                                           const std::string* databaseName = nullptr)
{
    engine::Definition d;
    d.name = "DATA1";
    d.driver = "SQLITE";
    d.origin = "test";
    d.parameters.set("PATH", directory);
    if (databaseName)
        d.parameters.set("DATABASE NAME", *databaseName);
    return d;
}

// The message of the engine::Error that f throws, or "" when it throws none.
inline std::string engineError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const engine::Error& e) {
        return e.what();
    }
    return "";
}

// The single value of a one-row, one-column query, as text.
inline std::string scalar(engine::Connection& c, const std::string& sql)
{
    auto cursor = c.prepare(sql)->open();
    engine::RowBatch batch(static_cast<int>(cursor->columns().size()));
    cursor->fetch(batch, 2);
    if (batch.rowCount() != 1 || batch.columnCount() != 1)
        throw std::runtime_error("not one value: " + sql);
    const engine::Value v = batch.value(0, 0);
    switch (v.type) {
    case engine::ValueType::Integer:
        return std::to_string(v.integer);
    case engine::ValueType::Real: {
        std::ostringstream out;
        out << v.real;
        return out.str();
    }
    case engine::ValueType::Null:
        return "NULL";
    default:
        return std::string(v.bytes);
    }
}
