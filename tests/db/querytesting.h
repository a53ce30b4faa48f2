#pragma once

// Helpers for tests of the query, the grid and the run command: a folder
// holding one small SQLite file, read behind the program's back to see what
// is on disk, and the texts a model shows.

#include "databasetesting.h"
#include "tempdir.h"

#include "db/connection/database.h"
#include "db/connection/query.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace testing_query {

// The single value of the first row of sql run on the SQLite file at path.
inline std::int64_t scalarOnDisk(const QString& path, const char* sql)
{
    sqlite3* raw = nullptr;
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(nullptr, &sqlite3_close);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        db.reset(raw);
    else
        sqlite3_close(raw);
    EXPECT_TRUE(db) << "cannot open " << path.toStdString();
    if (!db)
        return -1;
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(db.get(), sql, -1, &rawStatement, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement, &sqlite3_finalize);
    EXPECT_TRUE(statement) << sqlite3_errmsg(db.get());
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
        ADD_FAILURE() << "no row from " << sql;
        return -1;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

// A temporary folder with the SQLite file "data.db" made by sql.
class SqliteFolder {
public:
    explicit SqliteFolder(const char* sql) { testing_db::makeSqliteFile(file(), sql); }

    // The folder with a trailing slash, as the program writes it.
    QString path() const { return dir_.folder() + u'/'; }
    QString file() const { return dir_.filePath(QStringLiteral("data.db")); }
    std::int64_t scalar(const char* sql) const { return scalarOnDisk(file(), sql); }

    // An engine configuration whose DATA1 is this folder.
    QByteArray definition() const
    {
        return "[DATA1]\nDRIVER = SQLITE\nPATH = " + QFile::encodeName(dir_.folder()) + "\n";
    }

private:
    TempDir dir_;
};

// The database DATA1 on a folder of its own, and the query Query1 on it.
struct QueryOnFolder {
    explicit QueryOnFolder(const char* sql) : folder(sql), config(folder.definition())
    {
        database.setObjectName(QStringLiteral("MainDB"));
        database.setAliasName(QStringLiteral("DATA1"));
        database.setDatabaseName(QStringLiteral("DATA1"));
        query.setObjectName(QStringLiteral("Query1"));
        query.setDatabaseName(QStringLiteral("DATA1"));
    }
    void open(const QString& text)
    {
        query.setSqlText(text);
        query.open();
    }

    SqliteFolder folder;
    testing_db::EngineConfig config;
    TDatabase database;
    TQuery query;
};

inline QStringList titles(const QAbstractItemModel& model)
{
    QStringList result;
    for (int column = 0; column < model.columnCount(); ++column)
        result.append(model.headerData(column, Qt::Horizontal).toString());
    return result;
}

// The display text of every cell, row by row; an empty cell shows as "".
inline QList<QStringList> rows(const QAbstractItemModel& model)
{
    QList<QStringList> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.index(row, column).data().toString());
        result.append(cells);
    }
    return result;
}

} // namespace testing_query
