// The history of statements run, through the real window: kept in the
// user's state folder across program runs (0600 in a 0700 folder), at most
// 1,000 entries, one per statement, shared by programs writing at once;
// Ctrl+Up and Ctrl+Down step through it; what is not kept, and a file that
// cannot be written.

#include "db/connection/database.h"
#include "db/history/statementhistory.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../ui/modalboxcloser.h"
#include "windowtesting.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <memory>
#include <sys/stat.h>

using namespace testing_db;
using namespace testing_window;
using namespace testing_query;

namespace {

// Unsets an environment variable for its lifetime, restoring the old value.
class ScopedUnset {
public:
    // The old value and whether there was one are read in the initializers, before the body unsets
    // the variable. The name is kept as a pointer and must outlive the object, as a literal does.
    explicit ScopedUnset(const char* name) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name);
    }
    ~ScopedUnset()
    {
        // qgetenv gives an empty array for an unset variable and for an empty one; had_ tells them
        // apart, so an empty value comes back as empty.
        if (had_)
            qputenv(name_, old_);
    }
    ScopedUnset(const ScopedUnset&) = delete;
    ScopedUnset& operator=(const ScopedUnset&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Both ends are included: "a ", 3, 5 gives "a 3", "a 4", "a 5". With from above to the list is
// empty.
QStringList numbered(const QString& prefix, int from, int to)
{
    QStringList entries;
    for (int i = from; i <= to; ++i)
        entries.append(prefix + QString::number(i));
    return entries;
}

mode_t modeOf(const QString& path)
{
    // Zeroed, so that a failed stat yields mode 0 rather than garbage. The mask below drops the
    // file type and keeps the permission bits.
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A window on a folder of its own, for one program run.
class Window {
public:
    // Destroying the object ends the program run; another Window on the same state folder stands
    // for the next start.
    explicit Window(const QString& databaseFile)
    {
        openDatabase(window, databaseFile);
    }

    // Runs text with "Выполнить"; the texts of the error boxes shown.
    QStringList run(const QString& text)
    {
        return clickRun(window, text);
    }

    void type(const QString& text)
    {
        window.Memo1->setFocus();
        window.Memo1->setPlainText(text);
        // setPlainText leaves the cursor at the start; after real typing it would be at the end.
        window.Memo1->moveCursor(QTextCursor::End);
    }
    // Presses Ctrl with the key and returns the editor's text afterwards, which is the entry
    // stepped to.
    QString key(Qt::Key key)
    {
        QTest::keyClick(window.Memo1, key, Qt::ControlModifier);
        return window.Memo1->toPlainText();
    }
    QStringList news() const { return window.DBGrid1->findChild<GridNotice*>()->lines(); }

    TMainFrm window;
};

class History : public ::testing::Test {
protected:
    QString file() const { return state.filePath(QStringLiteral("tarnwick/history")); }
    // Reads through a new StatementHistory at each call, so the tests see what is in the file and
    // not what a window remembers.
    QStringList entries() const { return StatementHistory(file()).entries(); }

    SqliteFolder folder{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                        "INSERT INTO t VALUES (1, 'tea'), (2, 'milk');"};
    EngineConfig config{folder.definition()};
    // Declared before the two variables below, whose values are made from its path.
    TempDir state;
    ScopedEnvironment stateHome{"XDG_STATE_HOME", QFile::encodeName(state.folder())};
    // Names the same file that the state folder leads to, so file() holds for either way of
    // finding it.
    ScopedEnvironment historyFile{"TARNWICK_HISTORY", QFile::encodeName(file())};
};

TEST_F(History, SurvivesTheProgramInTheStateFolderReadOnlyForTheUser)
{
    // With the direct name gone, the path has to come from XDG_STATE_HOME.
    const ScopedUnset noFileNamed("TARNWICK_HISTORY");
    {
        Window first(folder.file());
        EXPECT_EQ(first.run(QStringLiteral("SELECT name FROM t WHERE id = 1")), QStringList());
        // A script is split into its statements: the first keeps its semicolon and its inner line
        // break, the second has no semicolon to keep.
        EXPECT_EQ(first.run(QStringLiteral("SELECT name\nFROM t;\nUPDATE t SET name = 'tee' WHERE id = 1")),
                  QStringList());
    }
    EXPECT_EQ(entries(), (QStringList{"SELECT name FROM t WHERE id = 1", "SELECT name\nFROM t;",
                                      "UPDATE t SET name = 'tee' WHERE id = 1"}));
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(file()).absolutePath()), 0700u);

    Window second(folder.file());
    // Every entry begins with the empty text, so Ctrl+Up walks back from the newest.
    second.type(QString());
    EXPECT_EQ(second.key(Qt::Key_Up), QStringLiteral("UPDATE t SET name = 'tee' WHERE id = 1"));
    EXPECT_EQ(second.key(Qt::Key_Up), QStringLiteral("SELECT name\nFROM t;"));
}

TEST_F(History, CtrlUpAndDownStepThroughTheEntriesThatBeginWithTheTypedText)
{
    Window window(folder.file());
    for (const char* statement : {"SELECT id FROM t", "SELECT name FROM t", "UPDATE t SET name = 'x'",
                                  "SELECT name FROM t WHERE id = 2"})
        EXPECT_EQ(window.run(QString::fromUtf8(statement)), QStringList());

    // The second and fourth statements begin with this text; the UPDATE between them is passed
    // over. The text to match stays the typed one, although the editor shows an entry after the
    // first step.
    window.type(QStringLiteral("SELECT name"));
    EXPECT_EQ(window.key(Qt::Key_Up), QStringLiteral("SELECT name FROM t WHERE id = 2"));
    EXPECT_EQ(window.key(Qt::Key_Up), QStringLiteral("SELECT name FROM t"));
    EXPECT_EQ(window.key(Qt::Key_Up), QStringLiteral("SELECT name FROM t")) << "the oldest match stays";
    EXPECT_EQ(window.key(Qt::Key_Down), QStringLiteral("SELECT name FROM t WHERE id = 2"));
    EXPECT_EQ(window.key(Qt::Key_Down), QStringLiteral("SELECT name")) << "what was typed comes back";
    EXPECT_EQ(window.key(Qt::Key_Down), QStringLiteral("SELECT name"));

    // New text starts a new walk from the newest entry, and now the UPDATE is no longer passed
    // over.
    window.type(QString());
    EXPECT_EQ(window.key(Qt::Key_Up), QStringLiteral("SELECT name FROM t WHERE id = 2"));
    EXPECT_EQ(window.key(Qt::Key_Up), QStringLiteral("UPDATE t SET name = 'x'"));
}

struct KeptCase {
    const char* name;
    QString text;
    QStringList added; // the entries the run adds
};

// Without this GoogleTest would print the parameter as raw bytes, which tell nothing in a
// failure's message.
void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryKeeps : public History, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(HistoryKeeps, WhatIsRunAsOneEntryPerStatement)
{
    Window window(folder.file());
    // Gives RepeatOfTheLast something to repeat, and shows that the history is being written in
    // the cases that add nothing.
    window.run(QStringLiteral("SELECT 1"));
    // The error boxes are ignored: SQLite rejects the role statements, and what counts here is
    // what the history keeps.
    window.run(GetParam().text);
    EXPECT_EQ(entries(), QStringList{"SELECT 1"} + GetParam().added);
}

// Line ends become \n and trailing breaks go, while a break inside a value stays distinct from a
// backslash followed by n. A blank before a script keeps all its statements out. The word password
// keeps a role or user statement out in either case, but not a SELECT that merely names a column
// so.
INSTANTIATE_TEST_SUITE_P(Texts, HistoryKeeps, ::testing::Values(
    KeptCase{"MultiLineStatement", QStringLiteral("SELECT id,\n  name\r\nFROM t\n\n"), {"SELECT id,\n  name\nFROM t"}},
    KeptCase{"BackslashesAndBreaksInAValue", QStringLiteral("SELECT 'a\\nb\\\\', '\n'"), {"SELECT 'a\\nb\\\\', '\n'"}},
    KeptCase{"RepeatOfTheLast", QStringLiteral("SELECT 1"), {}},
    KeptCase{"LeadingBlank", QStringLiteral(" SELECT 2"), {}},
    KeptCase{"ScriptWithALeadingBlank", QStringLiteral("\tSELECT 2; SELECT 3"), {}},
    KeptCase{"PasswordOfARole", QStringLiteral("ALTER ROLE ann WITH PASSWORD 'secret'"), {}},
    KeptCase{"PasswordOfANewUser", QStringLiteral("create user bob\n  password 'secret'"), {}},
    KeptCase{"ColumnNamedPassword", QStringLiteral("SELECT 'password' AS password"), {"SELECT 'password' AS password"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, KeepsTheNewestThousandEntries)
{
    {
        // Filled directly, not by a thousand clicks, exactly to the limit; the block closes this
        // history before the window opens.
        StatementHistory history(file());
        for (const QString& entry : numbered(QStringLiteral("SELECT "), 1, 1000))
            history.add(entry);
    }
    ASSERT_EQ(entries().size(), 1000);
    Window window(folder.file());
    EXPECT_EQ(window.run(QStringLiteral("SELECT name FROM t")), QStringList());
    // The 1,001st entry pushes out "SELECT 1": 999 old entries and the new one remain.
    EXPECT_EQ(entries(), numbered(QStringLiteral("SELECT "), 2, 1000) + QStringList{"SELECT name FROM t"});
    EXPECT_EQ(modeOf(file()), 0600u) << "the file rewritten without the oldest keeps its mode";
}

TEST_F(History, TwoProgramsAppendingAtOnceLoseNothing)
{
    // 2 x 600 entries: the file passes 1,000 while both write.
    QProcess first, second;
    // Real processes, both started before either is waited for, so that their writes can overlap.
    // Each is given the file, its prefix and its number of entries.
    first.start(QStringLiteral(HISTORY_WRITER), {file(), QStringLiteral("a"), QStringLiteral("600")});
    second.start(QStringLiteral(HISTORY_WRITER), {file(), QStringLiteral("b"), QStringLiteral("600")});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The newest 1,000 of the 1,200: each program's entries in its order, the last ones of both.
    const QStringList kept = entries();
    ASSERT_EQ(kept.size(), 1000);
    QStringList a, b;
    for (const QString& entry : kept) {
        ASSERT_TRUE(entry.startsWith(QStringLiteral("a ")) || entry.startsWith(QStringLiteral("b ")))
            << entry.toStdString();
        (entry.startsWith(u'a') ? a : b).append(entry);
    }
    // Each program's kept entries must be an unbroken run up to its 600th. If 450 are from a, they
    // are "a 151" to "a 600", and b's 550 are "b 51" to "b 600"; a lost or misplaced entry breaks
    // the run.
    EXPECT_EQ(a, numbered(QStringLiteral("a "), 601 - int(a.size()), 600));
    EXPECT_EQ(b, numbered(QStringLiteral("b "), 601 - int(b.size()), 600));
}

TEST_F(History, EmptyTarnwickHistoryTurnsItOff)
{
    // Set but empty is not the same as unset, which falls back to the state folder. This covers
    // the fixture's value until the test ends.
    const ScopedEnvironment off("TARNWICK_HISTORY", "");
    Window window(folder.file());
    EXPECT_EQ(window.run(QStringLiteral("SELECT 1")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file()));
    // The folder is not made either, so turning the history off leaves no trace.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file()).absolutePath()));
}

TEST_F(History, AFileThatCannotBeWrittenIsToldOnceInTheGridAndTheRunGoesOn)
{
    // A folder that is a file: no one, not even root, makes the history there.
    QFile blocker(state.filePath(QStringLiteral("tarnwick")));
    // Opening for writing creates the empty file; a path leading through it fails with "Not a
    // directory". Permission bits would not stop root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Window window(folder.file());

    EXPECT_EQ(window.run(QStringLiteral("UPDATE t SET name = 'x' WHERE id = 1")), QStringList());
    // The statement's own line comes first and the complaint about the history second; no error
    // box is shown.
    ASSERT_EQ(window.news().size(), 2) << window.news().join(u'|').toStdString();
    EXPECT_TRUE(window.news().at(0).startsWith(QStringLiteral("изменена 1 строка за ")));
    EXPECT_EQ(window.news().at(1), QStringLiteral("история не сохраняется: не удаётся записать '%1': Not a directory")
                                       .arg(file()));
    // The update reached the table although its text could not be kept.
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM t WHERE name = 'x'"), 1);

    // The folder is still blocked, but the same window does not repeat the complaint.
    EXPECT_EQ(window.run(QStringLiteral("UPDATE t SET name = 'y' WHERE id = 1")), QStringList());
    EXPECT_EQ(window.news().size(), 1) << "told once";
}

} // namespace
