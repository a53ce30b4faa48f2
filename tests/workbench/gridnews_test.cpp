// What the grid tells after each command, through the real window on both
// engines: the count and time of a statement without a result (a trigger's
// rows not counted), the rows a result has read as the reading goes on, a
// failure's and a cancel's time, and, after "Открыть БД", the folder's
// tables. The notice is drawn on no cell and takes no click. With
// TARNWICK_SHOTS set, each case leaves a picture of the window there.

#include "pgdefinitiontext.h"
#include "pgserverenvironment.h"

#include "db/connection/database.h"
#include "db/connection/query.h"
#include "db/connection/resultdrain.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../faults/watchdog.h"
#include "../files/dbasefixture.h"
#include "../files/paradoxfixture.h"
#include "../ui/modalboxcloser.h"
#include "windowtesting.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "engine/results/resultcache.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace testing_db;
using namespace testing_window;
using namespace testing_query;

namespace {

const QString cancelled = QStringLiteral("Query1: The statement was cancelled.");

struct Engine {
    const char* name;
    bool postgres;
    QString endless; // runs until stopped
};

void PrintTo(const Engine& engine, std::ostream* out)
{
    *out << engine.name;
}

const Engine engines[] = {
    {"Sqlite", false,
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")},
    {"Postgres", true, QStringLiteral("SELECT pg_sleep(600)")},
};

// t of three rows, whose updates a trigger writes to log.
const char* const sqliteTables =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
    "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
    "CREATE TABLE log(n INTEGER);"
    "CREATE TRIGGER t_log AFTER UPDATE ON t BEGIN INSERT INTO log VALUES (new.id); END;";

const char* const postgresTables =
    "DROP TABLE IF EXISTS t, log, fresh CASCADE;"
    "CREATE TABLE t(id integer PRIMARY KEY, name text);"
    "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
    "CREATE TABLE log(n integer);"
    "CREATE OR REPLACE FUNCTION t_log() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN INSERT INTO log VALUES (NEW.id); RETURN NEW; END $$;"
    "CREATE TRIGGER t_log AFTER UPDATE ON t FOR EACH ROW EXECUTE FUNCTION t_log();";

// The window's picture, when TARNWICK_SHOTS names a folder for it.
void keepShot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARNWICK_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

std::string testName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

class GridNews : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            server().exec(postgresTables + std::string("ALTER TABLE t OWNER TO ") + PgServer::user
                          + "; ALTER TABLE log OWNER TO " + PgServer::user);
            config.write(postgresDefinition());
        }
        openDatabase(*window, folder.file(), loginPassword(GetParam().postgres));
        ASSERT_TRUE(notice());
    }

    QStringList run(const QString& text, int ms = 0, const std::function<void()>& during = {})
    {
        return clickRun(*window, text, ms, during);
    }

    GridNotice* notice() const { return window->DBGrid1->findChild<GridNotice*>(); }
    QStringList news() const { return notice()->lines(); }
    void shot() { keepShot(*window, QString::fromStdString(testName())); }

    // The viewport as painted, with the notice or without it.
    QImage viewport(bool withNotice)
    {
        notice()->setVisible(withNotice);
        const QImage image = window->DBGrid1->viewport()->grab().toImage();
        notice()->setVisible(true);
        return image;
    }

    SqliteFolder folder{sqliteTables};
    EngineConfig config{folder.definition()};
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    testing_faults::Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      std::chrono::seconds(120)};
};

// "what in 3 ms" or "... in 1,2 с": what was done, and a time.
void expectDoneInTime(const QStringList& news, const QString& what)
{
    ASSERT_EQ(news.size(), 1) << news.join(u'|').toStdString();
    static const QRegularExpression time(QStringLiteral("^(.*) за \\d+(,\\d)? (мс|с)$"));
    const QRegularExpressionMatch match = time.match(news.first());
    ASSERT_TRUE(match.hasMatch()) << news.first().toStdString();
    EXPECT_EQ(match.captured(1), what);
}

struct StatementCase {
    const char* name;
    QStringList texts; // run one after another; the news of the last counts
    QString news;      // what it did, before its time
};

void PrintTo(const StatementCase& c, std::ostream* out)
{
    *out << c.name;
}

const StatementCase statementCases[] = {
    // The trigger writes a row to log for each row changed: three more, not counted.
    {"UpdateOfAllRowsWithATrigger", {"UPDATE t SET name = name || '!'"}, "изменены 3 строки"},
    {"UpdateOfOneRow", {"UPDATE t SET name = 'tee' WHERE id = 1"}, "изменена 1 строка"},
    {"UpdateThatMatchesNothing", {"UPDATE t SET name = 'x' WHERE id = 99"}, "ни одна строка не подошла"},
    {"InsertOfOneRow", {"INSERT INTO log VALUES (7)"}, "вставлена 1 строка"},
    {"InsertOfFiveRows", {"INSERT INTO log VALUES (1), (2), (3), (4), (5)"}, "вставлено 5 строк"},
    {"DeleteOfTwoRows", {"DELETE FROM t WHERE id < 3"}, "удалены 2 строки"},
    {"DeleteThatMatchesNothing", {"DELETE FROM t WHERE id > 3"}, "ни одна строка не подошла"},
    // Contains "select", so it is opened; it yields no rows and runs as executed.
    {"UpdateWithACommonTableExpression",
     {"WITH ids(i) AS (SELECT 2) UPDATE t SET name = 'w' WHERE id IN (SELECT i FROM ids)"},
     "изменена 1 строка"},
    {"CreateTable", {"CREATE TABLE fresh(x integer)"}, "таблица создана"},
    {"DropTable", {"CREATE TABLE fresh(x integer)", "DROP TABLE fresh"}, "таблица удалена"},
    {"Begin", {"BEGIN"}, "выполнено"},
    {"RollbackAfterAnUpdate", {"BEGIN", "UPDATE t SET name = 'z'", "ROLLBACK"}, "выполнено"},
};

} // namespace

// The engine's own count, and what the window says of it.
class StatementNews : public ::testing::TestWithParam<std::tuple<Engine, StatementCase>> {
protected:
    void SetUp() override
    {
        const Engine& engine = std::get<0>(GetParam());
        if (engine.postgres) {
            server().exec(postgresTables + std::string("ALTER TABLE t OWNER TO ") + PgServer::user
                          + "; ALTER TABLE log OWNER TO " + PgServer::user);
            config.write(postgresDefinition());
        }
        openDatabase(window, folder.file(), loginPassword(engine.postgres));
    }

    QStringList run(const QString& text)
    {
        return clickRun(window, text);
    }

    SqliteFolder folder{sqliteTables};
    EngineConfig config{folder.definition()};
    TMainFrm window;
};

TEST_P(StatementNews, SaysWhatTheStatementDidAndHowLongItTook)
{
    const StatementCase& c = std::get<1>(GetParam());
    for (const QString& text : c.texts)
        ASSERT_EQ(run(text), QStringList()) << text.toStdString();
    GridNotice* notice = window.DBGrid1->findChild<GridNotice*>();
    ASSERT_TRUE(notice);
    expectDoneInTime(notice->lines(), c.news);
    EXPECT_FALSE(notice->shownRect().isEmpty()) << "the empty grid shows the news";
    EXPECT_TRUE(window.DBGrid1->accessibleDescription().contains(notice->lines().first()));
    keepShot(window, QString::fromStdString(testName()));
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementNews,
                         ::testing::Combine(::testing::ValuesIn(engines), ::testing::ValuesIn(statementCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + std::get<1>(info.param).name;
                         });

TEST_P(GridNews, TheTriggersRowsAreWrittenThoughNotCounted)
{
    ASSERT_EQ(run(QStringLiteral("UPDATE t SET name = name || '!' WHERE id < 3")), QStringList());
    expectDoneInTime(news(), QStringLiteral("изменены 2 строки"));
    ASSERT_EQ(run(QStringLiteral("SELECT count(*) FROM log")), QStringList());
    EXPECT_EQ(rows(*window->DBGrid1->model()), (QList<QStringList>{{"2"}}));
}

TEST_P(GridNews, AResultSaysItsRowsInTheCornerAndDrawsOnNoCell)
{
    ASSERT_EQ(run(QStringLiteral("SELECT id, name FROM t ORDER BY id")), QStringList());
    const QStringList news = this->news();
    ASSERT_EQ(news.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3 строки · первый экран за \\d+ мс$"))
                    .match(news.first()).hasMatch())
        << news.first().toStdString();
    EXPECT_TRUE(notice()->inCorner());
    const QRect text = notice()->shownRect();
    const QRect cells = window->DBGrid1->cellsRect();
    ASSERT_FALSE(text.isEmpty()) << "three rows leave room for the line";
    EXPECT_FALSE(text.intersects(cells));

    const QImage with = viewport(true);
    const QImage without = viewport(false);
    EXPECT_NE(with, without) << "the line is drawn";
    EXPECT_EQ(with.copy(cells), without.copy(cells)) << "nothing is drawn over the cells";
    shot();
}

TEST_P(GridNews, AResultThatFillsTheGridShowsItsRowsOnlyToTheScreenReader)
{
    QStringList columns;
    for (int i = 0; i < 30; ++i)
        columns << QStringLiteral("%1 AS column_%1").arg(i);
    const QString text = GetParam().postgres
        ? QStringLiteral("SELECT %1 FROM generate_series(1, 200) g").arg(columns.join(u','))
        : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 200) "
                         "SELECT %1 FROM g").arg(columns.join(u','));
    ASSERT_EQ(run(text), QStringList());
    EXPECT_EQ(window->DBGrid1->cellsRect(), window->DBGrid1->viewport()->rect());
    EXPECT_TRUE(notice()->shownRect().isEmpty());
    EXPECT_EQ(viewport(true), viewport(false)) << "nothing is drawn over the cells";
    EXPECT_TRUE(window->DBGrid1->accessibleDescription().contains(QStringLiteral("200 строк")))
        << window->DBGrid1->accessibleDescription().toStdString();
}

TEST_P(GridNews, TheNoticeTakesNoClickAndStaysOverTheViewport)
{
    ASSERT_EQ(run(QStringLiteral("SELECT id, name FROM t ORDER BY id")), QStringList());
    QWidget* viewport = window->DBGrid1->viewport();
    EXPECT_EQ(notice()->geometry(), viewport->rect());
    EXPECT_EQ(notice()->focusPolicy(), Qt::NoFocus);
    const QModelIndex last = window->DBGrid1->model()->index(2, 1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, window->DBGrid1->visualRect(last).center());
    EXPECT_EQ(window->DBGrid1->currentIndex(), last) << "the click reached the cell under the notice";

    window->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(notice()->geometry(), viewport->rect());
}

TEST_P(GridNews, AFailureSaysAfterHowLong)
{
    const QStringList boxes = run(QStringLiteral("UPDATE nosuch SET x = 1"));
    ASSERT_EQ(boxes.size(), 1);
    ASSERT_EQ(news().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ошибка через \\d+ мс$")).match(news().first()).hasMatch())
        << news().first().toStdString();
    shot();
}

TEST_P(GridNews, ACancelSaysAfterHowLong)
{
    const QStringList boxes =
        run(GetParam().endless, 300, [this] { QTest::keyClick(window->Memo1, Qt::Key_Escape); });
    EXPECT_EQ(boxes, QStringList{cancelled});
    ASSERT_EQ(news().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^отменено через \\d+ мс$")).match(news().first()).hasMatch())
        << news().first().toStdString();
    shot();
}

// The numbers of rows that the notice said while it was reading, in order,
// and the line it says at the end.
struct ReadingSeen {
    std::vector<qint64> counts;
    QString last;
};

qint64 digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits.toLongLong();
}

TEST_P(GridNews, TheCountGrowsWhileCtrlEndWaitsForTheReading)
{
    const QString text = GetParam().postgres
        ? QStringLiteral("SELECT i FROM generate_series(1, 2000000) i")
        : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 2000000) "
                         "SELECT i FROM g");
    ASSERT_EQ(run(text), QStringList());
    ResultDrain* reader = window->Query1->reader();
    ASSERT_NE(reader, nullptr);
    // Every update the reading sends while Ctrl+End waits, with the notice as
    // it then stands and the rows the result then holds: how many updates
    // there are depends on how fast the engine is, what each says does not.
    struct Update {
        QString notice;
        std::size_t rows;
    };
    std::vector<Update> updates;
    QObject::connect(reader, &ResultDrain::rowsArrived, window.get(), [&] {
        updates.push_back({news().value(0), window->Query1->result()->rowCount()});
    });
    ReadingSeen seen;
    static const QRegularExpression reading(QStringLiteral("^чтение… (.*) строк"));
    bool shotTaken = false;
    QTimer shotTimer;
    QObject::connect(&shotTimer, &QTimer::timeout, [&] {
        if (!shotTaken && updates.size() >= 2) {
            keepShot(*window, QStringLiteral("%1-during").arg(QString::fromStdString(testName())));
            shotTaken = true;
        }
    });
    shotTimer.start(50);
    QTest::keyClick(window->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    shotTimer.stop();

    ASSERT_FALSE(updates.empty()) << "the reading sent no update";
    static const QRegularExpression done(QStringLiteral("^2\u00A0000\u00A0000 строк · первый экран за \\d+ мс$"));
    for (const Update& u : updates) {
        const QRegularExpressionMatch match = reading.match(u.notice);
        if (!match.hasMatch()) {
            EXPECT_TRUE(done.match(u.notice).hasMatch()) << u.notice.toStdString();
            continue;
        }
        // Rows go on arriving between the notice and this look at the result.
        const qint64 count = digitsOf(match.captured(1));
        EXPECT_GT(count, 0) << u.notice.toStdString();
        EXPECT_LE(count, qint64(u.rows)) << u.notice.toStdString();
        seen.counts.push_back(count);
    }
    EXPECT_TRUE(done.match(updates.back().notice).hasMatch()) << updates.back().notice.toStdString();
    EXPECT_EQ(notice()->geometry(), window->DBGrid1->viewport()->rect()) << "scrolling left the notice in place";
    EXPECT_TRUE(std::is_sorted(seen.counts.begin(), seen.counts.end()));
    ASSERT_EQ(news().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2\u00A0000\u00A0000 строк · первый экран за \\d+ мс$"))
                    .match(news().first()).hasMatch())
        << news().first().toStdString();
    shot();
}

TEST_P(GridNews, EscStopsTheReadingAndTheCountSaysSo)
{
    // Rows without end, made as they are read (generate_series in FROM would
    // make all of them before the first).
    const QString text = QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g) SELECT i FROM g");
    ASSERT_EQ(run(text), QStringList());
    EXPECT_TRUE(news().value(0).startsWith(QStringLiteral("чтение… "))) << news().value(0).toStdString();
    QTest::qWait(300);
    QTest::keyClick(window->DBGrid1, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return news().value(0).contains(QStringLiteral("чтение остановлено")); }, 5000))
        << news().value(0).toStdString();
    shot();
}

TEST_P(GridNews, ChoosingAFileListsTheTablesOfTheFolderOrDatabase)
{
    if (GetParam().postgres)
        EXPECT_EQ(news(), (QStringList{"Таблицы базы данных:", "log — таблица PostgreSQL, public",
                                       "t — таблица PostgreSQL, public"}));
    else
        EXPECT_EQ(news(), (QStringList{"Таблицы папки:", "log — таблица SQLite, data.db", "t — таблица SQLite, data.db"}));
    EXPECT_FALSE(notice()->shownRect().isEmpty());
    EXPECT_TRUE(window->DBGrid1->accessibleDescription().contains(news().last()));
    shot();
    // The next statement's news takes the list's place.
    ASSERT_EQ(run(QStringLiteral("DELETE FROM log")), QStringList());
    expectDoneInTime(news(), QStringLiteral("ни одна строка не подошла"));
}

INSTANTIATE_TEST_SUITE_P(Engines, GridNews, ::testing::ValuesIn(engines),
                         [](const auto& info) { return std::string(info.param.name); });

// The list of a folder of every kind of table file, one that cannot be read
// among them, and a folder with more tables than a screen holds.
class FolderList : public ::testing::Test {
protected:
    void choose(const QString& file)
    {
        config.write("[DATA1]\nDRIVER = SQLITE\nPATH = " + QFile::encodeName(dir.path()) + "\n");
        openDatabase(window, file);
    }
    std::filesystem::path at(const char* name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }
    QStringList news() const { return window.DBGrid1->findChild<GridNotice*>()->lines(); }

    QTemporaryDir dir;
    EngineConfig config{sqliteDefinition()};
    TMainFrm window;
};

TEST_F(FolderList, NamesEachTableWithItsKindAndFile)
{
    makeSqliteFile(dir.filePath("shop.db"),
                   "CREATE TABLE orders(id INTEGER, total REAL); CREATE VIEW paid AS SELECT * FROM orders;");
    writeFileBytes(at("customers.csv"), "id,name\n1,ann\n");
    writeFileBytes(at("empty.csv"), "");
    dbasetest::TableLayout layout;
    layout.fields = {{"ID", 'N', 4}};
    layout.records = {"    1"};
    writeFileBytes(at("orders.dbf"), dbasetest::tableBytes(layout));
    pxfixture::writeTable(at("items.db"), {{"NAME", pxfAlpha, 10}}, {{std::string("tea")}});
    writeFileBytes(at("notes.db"), "plain text, no table");

    choose(dir.filePath("shop.db"));
    EXPECT_EQ(news(), (QStringList{
                          "Таблицы папки:",
                          "main.orders — таблица SQLite, shop.db",
                          "paid — представление SQLite, shop.db",
                          "customers — CSV, customers.csv",
                          "empty — CSV: cannot read table 'empty.csv': the file is empty, so it holds no table",
                          "items — Paradox, items.db",
                          "notes — не таблица: cannot read table 'notes.db': file is not a database, nor a table of a format that Tarnwick reads",
                          // A stem that an SQLite table has: only the quoted file name reaches it.
                          "\"orders.dbf\" — dBase, orders.dbf",
                      }));
    keepShot(window, QStringLiteral("FolderList-EveryKind"));
}

TEST_F(FolderList, ShowsOneScreenAndHowManyMore)
{
    for (int i = 0; i < 40; ++i)
        writeFileBytes(at(QStringLiteral("t%1.csv").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData()), "a\n1\n");
    choose(dir.filePath("t00.csv"));
    auto* notice = window.DBGrid1->findChild<GridNotice*>();
    const QStringList lines = news();
    ASSERT_LT(notice->linesThatFit(), 40);
    ASSERT_EQ(lines.size(), notice->linesThatFit());
    const int listed = int(lines.size()) - 2; // less the heading and the last line
    EXPECT_EQ(lines.first(), QStringLiteral("Таблицы папки:"));
    EXPECT_EQ(lines[1], QStringLiteral("t00 — CSV, t00.csv"));
    EXPECT_EQ(lines.last(), QStringLiteral("и ещё %1").arg(40 - listed));
    EXPECT_FALSE(notice->shownRect().isEmpty()) << "the whole list is on the screen";
    keepShot(window, QStringLiteral("FolderList-AndMore"));
}

TEST_F(FolderList, ChangesToATableFileAreCountedToo)
{
    writeFileBytes(at("customers.csv"), "id,name\n1,ann\n2,bob\n3,cy\n");
    choose(dir.filePath("customers.csv"));
    ModalBoxCloser boxes;
    window.Memo1->setPlainText(QStringLiteral("UPDATE customers SET name = 'x' WHERE id <> '2'"));
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    EXPECT_TRUE(boxes.shown().empty());
    expectDoneInTime(news(), QStringLiteral("изменены 2 строки"));
    EXPECT_EQ(fileBytes(at("customers.csv")), "id,name\n1,x\n2,bob\n3,x\n");
}

// After SELECT * of a table file whose layout was guessed beyond the plain
// case, the corner line says what was guessed and which file corrects it.
TEST_F(FolderList, SelectAllOfAGuessedFileSaysWhatWasGuessed)
{
    writeFileBytes(at("aligned.csv"), "1  Ann  5\n2  Bob  6\n3  Cy   7\n\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\xD0\xBE 18\n");
    writeFileBytes(at("plain.csv"), "id,name\n1,ann\n");
    choose(dir.filePath("plain.csv"));
    ModalBoxCloser boxes;
    const auto lineAfter = [&](const char* sql) {
        window.Memo1->setPlainText(QString::fromUtf8(sql));
        QTest::mouseClick(window.RunBtn, Qt::LeftButton);
        const QStringList lines = news();
        return lines.isEmpty() ? QString() : lines.first();
    };
    const QString aligned = lineAfter("select * from aligned");
    EXPECT_TRUE(aligned.startsWith(QStringLiteral("3 строки · первый экран за "))) << aligned.toStdString();
    EXPECT_TRUE(aligned.endsWith(QStringLiteral(
        " · заголовок: нет; разделитель: пробел; итог в конце пропущен (исправляется в aligned.csv.ini)")))
        << aligned.toStdString();
    EXPECT_FALSE(lineAfter("SELECT * FROM \"plain.csv\"").contains(QStringLiteral("заголовок"))) << "the plain case";
    EXPECT_FALSE(lineAfter("SELECT * FROM aligned WHERE column1 > 1").contains(QStringLiteral("заголовок")));
    EXPECT_TRUE(boxes.shown().empty());
}
