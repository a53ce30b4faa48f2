#pragma once

// Helpers for tests of the connection and the open-database command: an
// engine configuration of the test's own, tiny SQLite files, and a queue of
// answers to the modal dialogs that appear, given the way a user would.

#include "tempdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable values in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < lines.size(); ++i)
        *out << (i ? ", \"" : "\"") << lines[i].toStdString() << '"';
    *out << '}';
}

namespace testing_db {

// Sets an environment variable for its lifetime, restoring the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// An engine configuration file in a temporary folder, named by
// TARNWICK_ENGINE_CONFIG for as long as the object lives.
class EngineConfig {
public:
    explicit EngineConfig(const QByteArray& text)
        : path_(dir_.filePath(QStringLiteral("engine.conf"))),
          environment_("TARNWICK_ENGINE_CONFIG", QFile::encodeName(path_))
    {
        write(text);
    }
    void write(const QByteArray& text)
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path_.toStdString();
        file.write(text);
    }

private:
    TempDir dir_;
    QString path_;
    ScopedEnvironment environment_;
};

inline QByteArray sqliteDefinition()
{
    return "[DATA1]\nDRIVER = SQLITE\nPATH = /nonexistent-tarnwick-default\n";
}

// Creates the SQLite file at path and runs sql in it.
inline void makeSqliteFile(const QString& path, const char* sql)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(path).constData(), &raw);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    ASSERT_EQ(rc, SQLITE_OK) << path.toStdString();
    char* error = nullptr;
    const int execRc = sqlite3_exec(db.get(), sql, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(execRc, SQLITE_OK) << message;
}

// A directory with one database file "shop.db" holding a table t of three rows.
class ShopDirectory {
public:
    ShopDirectory() { makeSqliteFile(filePath("shop.db"), "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);"); }
    QString path() const { return dir_.folder() + u'/'; }
    QString filePath(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

private:
    TempDir dir_;
};

// Answers the modal dialogs that open while it lives, in order: each action
// gets the next dialog that appears. A dialog that appears when no answer is
// left is rejected and reported as a failure, so a test never hangs on it.
class DialogAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    DialogAnswers()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { answerModal(); });
        timer_.start();
    }
    ~DialogAnswers() override
    {
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " dialog(s) expected but never shown";
    }

    DialogAnswers& then(Answer answer)
    {
        answers_.push_back(std::move(answer));
        return *this;
    }
    // Window titles of the dialogs answered so far.
    const QStringList& seen() const { return seen_; }

private:
    void answerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answeredByTest").toBool())
            return;
        modal->setProperty("answeredByTest", true);
        seen_.append(modal->windowTitle());
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected dialog '" << modal->windowTitle().toStdString() << "'";
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        QPointer<QWidget> guard(modal);
        answer(modal);
        // An answer that failed half-way must not leave the test hanging.
        if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard) {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data())) {
                ADD_FAILURE() << "the answer left '" << dialog->windowTitle().toStdString() << "' open";
                dialog->reject();
            }
        }
    }

    QTimer timer_;
    std::deque<Answer> answers_;
    QStringList seen_;
};

// The file dialog's name box, where the user types.
inline QLineEdit* fileNameEdit(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types name into the file dialog and presses Enter.
inline DialogAnswers::Answer chooseFile(const QString& name)
{
    return [name](QWidget* dialog) {
        ASSERT_TRUE(qobject_cast<QFileDialog*>(dialog)) << "expected the file dialog, got '"
                                                        << dialog->windowTitle().toStdString() << "'";
        QLineEdit* edit = fileNameEdit(dialog);
        ASSERT_TRUE(edit);
        // The user types where the dialog puts the focus; only then does
        // the typed name replace the name selected in the list.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        edit->insert(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Notes the error box's text and presses its OK button.
inline DialogAnswers::Answer closeErrorBox(QString* text)
{
    return [text](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box) << "expected the error box, got '" << dialog->windowTitle().toStdString() << "'";
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
}

inline DialogAnswers::Answer cancelDialog()
{
    return [](QWidget* dialog) {
        ASSERT_TRUE(qobject_cast<QDialog*>(dialog));
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

// What the login dialog offered when it appeared.
struct LoginShown {
    QString title;
    QString databaseName;
    QString userName;
};

// Fills the login dialog's edits and presses OK (or Cancel), noting what it offered.
inline DialogAnswers::Answer answerLogin(std::optional<QString> userName, const QString& password,
                                         bool ok = true, LoginShown* shown = nullptr)
{
    return [=](QWidget* dialog) {
        auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("UserName"));
        auto* pass = dialog->findChild<QLineEdit*>(QStringLiteral("Password"));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("DatabaseName"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(user && pass && label && buttons) << "expected the login dialog, got '"
                                                      << dialog->windowTitle().toStdString() << "'";
        if (shown)
            *shown = LoginShown{dialog->windowTitle(), label->text(), user->text()};
        if (userName) {
            user->clear();
            QTest::keyClicks(user, *userName);
        }
        QTest::keyClicks(pass, password);
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    };
}

inline DialogAnswers::Answer cancelLogin(LoginShown* shown = nullptr)
{
    return answerLogin(std::nullopt, QString(), false, shown);
}

} // namespace testing_db
