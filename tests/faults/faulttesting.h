#pragma once

// Helpers for the fault tables: the window's two commands as the user gives
// them, what the user is shown after a command, what is on disk afterwards,
// read behind the program's back, and a file system of the test's own.

#include "runningasroot.h"

#include "db/widgets/application.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace testing_faults {

// The table most cases start from.
constexpr const char* threeRows = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                  "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');";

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

// Chooses file in the file dialog, as the user does after "Открыть БД", and
// answers the login with password when one is given. Returns the failure shown.
inline QString selectDatabase(TMainFrm& window, const QString& file,
                              const std::optional<QString>& password = std::nullopt)
{
    testing_db::DialogAnswers answers;
    answers.then(testing_db::chooseFile(file));
    if (password)
        answers.then(testing_db::answerLogin(std::nullopt, *password));
    return failureOf([&] { window.OpenBtnClick(window.OpenBtn); });
}

// Puts text into the editor and runs it as the run button does, answering
// the login with password when one is given. Returns the failure shown.
inline QString runStatement(TMainFrm& window, const QString& text,
                            const std::optional<QString>& password = std::nullopt)
{
    testing_db::DialogAnswers answers;
    if (password)
        answers.then(testing_db::answerLogin(std::nullopt, *password));
    window.Memo1->setPlainText(text);
    return failureOf([&] { window.RunBtnClick(window.RunBtn); });
}

// The bytes of the file at path; empty when it cannot be read.
inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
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

// A tmpfs of the given size mounted on folder for the object's life. Only
// root may mount one.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, const QString& size) : folder_(folder)
    {
        if (!runningAsRoot()) {
            reason_ = QStringLiteral("not root: a file system of its own cannot be mounted");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {"-t", "tmpfs", "-o", QStringLiteral("size=") + size, "tmpfs", folder_});
        mount.waitForFinished();
        if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            reason_ = "mount -t tmpfs failed: " + QString::fromLocal8Bit(mount.readAllStandardError().trimmed());
    }
    ~TmpfsMount()
    {
        if (mounted())
            QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return reason_.isEmpty(); }
    // Why it could not be mounted; empty when it is.
    const QString& unavailable() const { return reason_; }
    // From now on no one writes there, root included.
    bool remountReadOnly() const
    {
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder_}) == 0;
    }

private:
    QString folder_;
    QString reason_;
};

} // namespace testing_faults
