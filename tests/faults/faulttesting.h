#pragma once

// Helpers for the fault tables: what the user is shown after a command, and
// what is on disk afterwards, read behind the program's back.

#include "db/widgets/application.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <exception>
#include <functional>
#include <memory>

namespace testing_faults {

// How a command ended: the error box's text, or empty when it succeeded.
inline QString failureOf(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& failure) {
        const QString message = exceptionMessage(failure);
        EXPECT_FALSE(message.isEmpty()) << "a failure without a message";
        return message;
    }
    return QString();
}

// The first value of the first row of sql on the SQLite file at path, as
// text, or the reason there is none.
inline QString textOnDisk(const QString& path, const char* sql)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY,
                                   nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        return QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_busy_timeout(db.get(), 10000);
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(db.get(), sql, -1, &rawStatement, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement,
                                                                         &sqlite3_finalize);
    if (!statement)
        return QStringLiteral("cannot prepare: ") + QString::fromUtf8(sqlite3_errmsg(db.get()));
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return QStringLiteral("no row: ") + QString::fromUtf8(sqlite3_errmsg(db.get()));
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
}

// SQLite's own check of the whole file: "ok" when nothing is damaged.
inline QString integrityOf(const QString& path)
{
    return textOnDisk(path, "PRAGMA integrity_check");
}

} // namespace testing_faults
