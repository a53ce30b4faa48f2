// What the grid's own area tells, through the real window: the corner line
// is never drawn over cells however the grid is scrolled, and the folder's
// table list, cut at the viewport's end, is read whole by scrolling the
// empty grid.

#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"

#include "../db/querytesting.h"
#include "editortesting.h"
#include "tempdir.h"

#include <QFile>
#include <QSet>
#include <QWheelEvent>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_query;

namespace {

class GridLine : public ::testing::Test {
protected:
    void open(const QString& file)
    {
        window.show();
        DialogAnswers answers;
        answers.then(chooseFile(file));
        window.OpenBtnClick(window.OpenBtn);
        ASSERT_TRUE(window.RunBtn->isEnabled());
    }
    GridNotice& notice() const { return *window.DBGrid1->findChild<GridNotice*>(); }
    TDBGrid& grid() const { return *window.DBGrid1; }

    // The cells on screen that the line's text overlaps, as "row:column".
    QStringList cellsUnderTheLine() const
    {
        QStringList covered;
        const QRect text = notice().shownRect();
        const QAbstractItemModel& model = *grid().model();
        for (int y = 0; y < grid().viewport()->height(); y += grid().rowHeight()) {
            const int row = grid().rowAt(y);
            for (int column = 0; row >= 0 && column < model.columnCount(); ++column)
                if (grid().visualRect(model.index(row, column)).intersects(text))
                    covered << QStringLiteral("%1:%2").arg(row).arg(column);
        }
        return covered;
    }

    EngineConfig config{sqliteDefinition()};
    TMainFrm window;
};

struct LineCase {
    const char* name;
    int rows;
    Qt::Key key; // pressed in the grid after the run, with Ctrl
    bool shown;  // whether the line finds room below the cells, which are wider than the grid
};

class CornerLine : public GridLine, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CornerLine, IsNeverDrawnOverCells)
{
    SqliteFolder folder{"CREATE TABLE t(x);"};
    open(folder.file());
    const LineCase& c = GetParam();
    ASSERT_EQ(runText(window,
                      QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                     "SELECT x, printf('%.60c', 'a') AS a, printf('%.60c', 'b') AS b, printf('%.60c', 'c') AS c FROM c")
                          .arg(c.rows),
                      false),
              QString());
    grid().setFocus();
    QTest::keyClick(&grid(), c.key, Qt::ControlModifier);
    ASSERT_TRUE(notice().inCorner());
    EXPECT_EQ(cellsUnderTheLine(), QStringList());
    EXPECT_EQ(!notice().shownRect().isEmpty(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Results, CornerLine, ::testing::Values(
    LineCase{"FewRowsLeaveRoomBelow", 2, Qt::Key_Home, true},
    LineCase{"ScreenfulAtTheTop", 5000, Qt::Key_Home, false},
    LineCase{"ScreenfulAfterCtrlEnd", 5000, Qt::Key_End, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder of more tables than the viewport has lines.
class TableList : public GridLine {
protected:
    void SetUp() override
    {
        for (int i = 0; i < tableCount; ++i) {
            QFile file(folder.filePath(QStringLiteral("t%1.csv").arg(i, 3, 10, QLatin1Char('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("id,name\n1,a\n");
        }
        open(folder.filePath(QStringLiteral("t000.csv")));
        grid().setFocus();
    }

    // The tables the list shows now, and whether it says there are more.
    QStringList tablesShown() const
    {
        QStringList names;
        for (const QString& line : notice().lines().mid(1))
            if (line.startsWith(u't'))
                names << line.section(u' ', 0, 0);
        return names;
    }
    bool saysMore() const { return notice().lines().last().startsWith(QStringLiteral("и ещё")); }

    static constexpr int tableCount = 60;
    TempDir folder;
};

TEST_F(TableList, IsReadWholeByPagingDown)
{
    ASSERT_TRUE(saysMore()) << notice().lines().join(u'|').toStdString();
    QSet<QString> seen;
    for (int page = 0; page < tableCount && saysMore(); ++page) {
        for (const QString& name : tablesShown())
            seen.insert(name);
        QTest::keyClick(&grid(), Qt::Key_PageDown);
    }
    for (const QString& name : tablesShown())
        seen.insert(name);
    EXPECT_FALSE(saysMore());
    EXPECT_EQ(seen.size(), tableCount);
    EXPECT_EQ(tablesShown().last(), QStringLiteral("t059"));
}

TEST_F(TableList, CtrlEndShowsTheEndAndCtrlHomeTheStart)
{
    const QStringList first = tablesShown();
    QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(saysMore());
    EXPECT_EQ(tablesShown().last(), QStringLiteral("t059"));
    EXPECT_LE(notice().lines().size(), notice().linesThatFit());
    QTest::keyClick(&grid(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(tablesShown(), first);
    EXPECT_TRUE(saysMore());
}

TEST_F(TableList, TheWheelScrollsIt)
{
    const QStringList first = tablesShown();
    QWidget* viewport = grid().viewport();
    const QPoint at = viewport->rect().center();
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    ASSERT_FALSE(tablesShown().isEmpty());
    EXPECT_EQ(tablesShown().first(), first.value(QApplication::wheelScrollLines()));
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(tablesShown(), first);
}

// A taller grid shows more of the list; a shorter one cuts it again.
TEST_F(TableList, FollowsTheGridsHeight)
{
    const int before = notice().lines().size();
    window.resize(window.width(), window.height() + 200);
    QTest::qWait(0);
    EXPECT_GT(notice().lines().size(), before);
    EXPECT_LE(notice().lines().size(), notice().linesThatFit());
    EXPECT_TRUE(saysMore());
}

} // namespace
