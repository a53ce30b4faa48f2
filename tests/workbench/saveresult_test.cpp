// Ctrl+S in the real window saves the whole result shown: the rows read and
// the rest of the open cursor, without running the statement again; Esc
// stops it leaving no file; a write that fails leaves the old file.

#include "pgdefinitiontext.h"

#include "db/connection/query.h"
#include "db/connection/resultsave.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "engine/testseam/testseam.h"

#include "../db/querytesting.h"
#include "editortesting.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <csignal>

#include <sys/resource.h>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_query;

namespace {

const QString randomRows = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
    "SELECT x AS id, random() AS r, 'row ' || x AS name, NULL AS blank FROM c");
const QString endlessRows =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the file dialog's "replace the file?" question with yes, which it
// asks inside the answer that typed the name.
class ReplaceConfirmer {
public:
    ReplaceConfirmer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->button(QMessageBox::Yes)) {
                ++asked;
                box->button(QMessageBox::Yes)->click();
            }
        });
        timer_.start();
    }
    int asked = 0;

private:
    QTimer timer_;
};

class SaveResult : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        {
            DialogAnswers answers;
            answers.then(chooseFile(folder.file()));
            window.OpenBtnClick(window.OpenBtn);
        }
        ASSERT_TRUE(window.RunBtn->isEnabled());
        // Shortcuts work in the active window, which it is again once the file dialog has gone.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QString target(const QString& name) const { return saveDir.filePath(name); }
    QString line() const { return window.DBGrid1->findChild<GridNotice*>()->lines().value(0); }
    QStringList filesSaved() const { return QDir(saveDir.folder()).entryList(QDir::Files | QDir::Hidden); }
    ResultSave& save() { return window.DBGrid1->resultSave(); }

    // Presses Ctrl+S in widget and answers the dialogs with answers.
    void pressSave(QWidget* widget, std::initializer_list<DialogAnswers::Answer> answers)
    {
        DialogAnswers dialogs;
        for (const auto& answer : answers)
            dialogs.then(answer);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
    }

    EngineConfig config{sqliteDefinition()};
    SqliteFolder folder{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                        "INSERT INTO t VALUES (1, 'tea, green'), (2, '');"};
    TempDir saveDir;
    TMainFrm window;
};

// Every row of the file is the row the grid shows (random() tells a second
// run apart), and the statement ran once.
TEST_F(SaveResult, TheWholeResultIsSavedWithoutRunningItAgain)
{
    ASSERT_EQ(runText(window, randomRows, false), QString());
    const std::uint64_t executions = engine::testseam::executionCount();
    pressSave(window.DBGrid1, {chooseFile(target(QStringLiteral("out.csv")))});

    EXPECT_EQ(engine::testseam::executionCount(), executions) << "the statement did not run again";
    EXPECT_EQ(line(), QStringLiteral("сохранено 200\u00A0000 строк в out.csv"));
    const QList<QByteArray> lines = fileBytes(target(QStringLiteral("out.csv"))).split('\n');
    ASSERT_EQ(lines.size(), 200002); // the titles, the rows and the empty rest after the last line end
    EXPECT_EQ(lines.first(), "id,r,name,blank\r");
    const QAbstractItemModel& grid = *window.DBGrid1->model();
    ASSERT_EQ(grid.rowCount(), 200000) << "the grid has every row read";
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList shown;
        for (int column = 0; column < grid.columnCount(); ++column)
            shown << grid.index(row, column).data().toString();
        ASSERT_EQ(QString::fromUtf8(lines[row + 1]), shown.join(u',') + u'\r') << "row " << row;
    }
    EXPECT_EQ(filesSaved(), QStringList{QStringLiteral("out.csv")});
}

// From the editor too; a .tsv name gives tabs, and quotes go where they must.
TEST_F(SaveResult, CtrlSInTheEditorSavesTabSeparated)
{
    ASSERT_EQ(runText(window, QStringLiteral("SELECT id, name, x'00ff' AS b FROM t ORDER BY id"), false), QString());
    pressSave(window.Memo1, {chooseFile(target(QStringLiteral("out.tsv")))});
    EXPECT_EQ(fileBytes(target(QStringLiteral("out.tsv"))), "id\tname\tb\r\n1\ttea, green\t00ff\r\n2\t\"\"\t00ff\r\n");
    EXPECT_EQ(line(), QStringLiteral("сохранено 2 строки в out.tsv"));
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("SELECT id, name, x'00ff' AS b FROM t ORDER BY id"));
}

TEST_F(SaveResult, WithoutAResultNoDialogOpens)
{
    DialogAnswers noDialogExpected;
    QTest::keyClick(window.DBGrid1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(runText(window, QStringLiteral("UPDATE t SET name = name"), false), QString());
    QTest::keyClick(window.Memo1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(filesSaved().isEmpty());
}

// A result without end is saved until Esc, pressed once rows were written.
TEST_F(SaveResult, EscStopsTheSavingAndLeavesNoFile)
{
    ASSERT_EQ(runText(window, endlessRows, false), QString());
    // Esc once the line has told rows written.
    qint64 toldRows = 0;
    QObject::connect(&save(), &ResultSave::progressed, &window, [&](qint64 rows) {
        if (toldRows == 0 && rows > 0 && line().startsWith(QStringLiteral("сохранение… "))) {
            toldRows = rows;
            QTest::keyClick(window.DBGrid1, Qt::Key_Escape);
        }
    });
    pressSave(window.DBGrid1, {chooseFile(target(QStringLiteral("endless.csv")))});

    EXPECT_GT(toldRows, 0) << "the line told the rows written as it went";
    EXPECT_GE(save().rowsWritten(), toldRows);
    EXPECT_EQ(line(), QStringLiteral("сохранение остановлено, файл не записан"));
    EXPECT_TRUE(filesSaved().isEmpty()) << filesSaved().join(u' ').toStdString();
    EXPECT_EQ(runText(window, QStringLiteral("SELECT count(*) FROM t"), false), QString()) << "the next run works";
    EXPECT_EQ(rows(*window.DBGrid1->model()), QList<QStringList>{{"2"}});
}

// After Esc stopped the background reading, the rows read are not the whole
// result: saving is refused before any dialog.
TEST_F(SaveResult, AResultWhoseReadingWasStoppedIsNotSaved)
{
    ASSERT_EQ(runText(window, endlessRows, false), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.DBGrid1->model()->rowCount() > 10000; }, 30000));
    QTest::keyClick(window.DBGrid1, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line().contains(QStringLiteral("чтение остановлено")); }, 5000));
    QString shown;
    pressSave(window.DBGrid1, {closeErrorBox(&shown)});
    EXPECT_EQ(shown, QStringLiteral("Query1: Чтение этого результата остановлено до его конца, поэтому целиком его не "
                                    "сохранить; чтобы сохранить, выполните запрос снова."));
    EXPECT_TRUE(filesSaved().isEmpty());
}

// The file size limit (as a full disk would) fails the write: the old file
// stays as it was and nothing else is left beside it.
TEST_F(SaveResult, AFailedWriteLeavesTheOldFile)
{
    ASSERT_EQ(runText(window, randomRows, false), QString());
    QFile old(target(QStringLiteral("out.csv")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    QString shown;
    ReplaceConfirmer replace;
    pressSave(window.DBGrid1, {chooseFile(target(QStringLiteral("out.csv"))), closeErrorBox(&shown)});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(replace.asked, 1);
    EXPECT_EQ(shown, QStringLiteral("cannot save the result to 'out.csv': cannot write it: File too large."));
    EXPECT_EQ(line(), QStringLiteral("сохранить не удалось, файл остался прежним"));
    EXPECT_EQ(fileBytes(target(QStringLiteral("out.csv"))), "old\n");
    EXPECT_EQ(filesSaved(), QStringList{QStringLiteral("out.csv")});
}

// On PostgreSQL too: numeric as the server wrote it, bytea in hex, the
// statement run once.
TEST(SaveResultOnPostgres, ValuesAreWrittenAsTheServerGaveThem)
{
    server().exec("DROP TABLE IF EXISTS prices; "
                  "CREATE TABLE prices(id integer, price numeric(12, 4), note text, data bytea, r double precision);"
                  "INSERT INTO prices VALUES (1, 12.5, 'a, b', '\\x00ff', 0.1), (2, NULL, '', NULL, 1e300);"
                  "ALTER TABLE prices OWNER TO " + std::string(PgServer::user));
    EngineConfig config{postgresDefinition()};
    SqliteFolder folder{"CREATE TABLE t(x);"};
    TempDir saveDir;
    TMainFrm window;
    window.show();
    {
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        answers.then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        window.OpenBtnClick(window.OpenBtn);
    }
    ASSERT_TRUE(window.MainDB->connected());
    ASSERT_EQ(runText(window, QStringLiteral("SELECT * FROM prices ORDER BY id"), false), QString());
    const std::uint64_t executions = engine::testseam::executionCount();
    {
        DialogAnswers answers;
        answers.then(chooseFile(saveDir.filePath(QStringLiteral("prices.csv"))));
        window.DBGrid1->setFocus();
        QTest::keyClick(window.DBGrid1, Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_EQ(engine::testseam::executionCount(), executions);
    EXPECT_EQ(fileBytes(saveDir.filePath(QStringLiteral("prices.csv"))),
              "id,price,note,data,r\r\n1,12.5000,\"a, b\",00ff,0.1\r\n2,,\"\",,1e+300\r\n");
}

} // namespace
