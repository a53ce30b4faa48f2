#include "benchwindow.h"

#include "measure.h"

#include "db/connection/database.h"
#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"
#include "db/results/gridmodel.h"
#include "db/connection/query.h"
#include "engine/results/resultcache.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::int64_t paintTimeoutNs = 120'000'000'000;

} // namespace

BenchWindow::BenchWindow()
{
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_))
        throw std::runtime_error("the main window was not shown");
    window_.DBGrid1->viewport()->installEventFilter(this);
}

void BenchWindow::openDirectory(const QString& directory)
{
    window_.MainDB->close();
    window_.MainDB->setParams({QStringLiteral("path=") + directory});
    window_.MainDB->open();
    window_.RunBtn->setEnabled(true);
}

void BenchWindow::openWithoutLogin()
{
    window_.MainDB->close();
    window_.MainDB->setLoginPrompt(false);
    window_.MainDB->open();
    window_.RunBtn->setEnabled(true);
}

double BenchWindow::runToFirstScreen(const QString& sql)
{
    window_.Memo1->setPlainText(sql);
    QCoreApplication::processEvents();
    const std::int64_t start = monotonicNs();
    window_.RunBtnClick(window_.RunBtn);
    waitForFirstScreen();
    return msSince(start);
}

double BenchWindow::goToLastRow()
{
    TDBGrid* grid = window_.DBGrid1;
    const std::int64_t start = monotonicNs();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    waitForPaint();
    const double ms = msSince(start);
    const ResultCache* result = grid->gridModel()->result();
    if (!result || !result->atEnd() || grid->currentIndex().row() != grid->gridModel()->rowCount() - 1)
        throw std::runtime_error("Ctrl+End did not reach the last row");
    return ms;
}

double BenchWindow::runToLastRow(const QString& sql)
{
    const std::int64_t start = monotonicNs();
    runToFirstScreen(sql);
    goToLastRow();
    return msSince(start);
}

void BenchWindow::goToFirstRow()
{
    TDBGrid* grid = window_.DBGrid1;
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    waitForPaint();
    if (grid->currentIndex().row() != 0)
        throw std::runtime_error("Ctrl+Home did not reach the first row");
}

std::size_t BenchWindow::rowsRead() const
{
    const ResultCache* result = window_.DBGrid1->gridModel()->result();
    return result ? result->rowCount() : 0;
}

bool BenchWindow::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++paints_;
    return false;
}

// Asks for a repaint and handles events until it has happened.
void BenchWindow::waitForPaint()
{
    paints_ = 0;
    window_.DBGrid1->viewport()->update();
    const std::int64_t start = monotonicNs();
    while (paints_ == 0) {
        QCoreApplication::processEvents();
        if (monotonicNs() - start > paintTimeoutNs)
            throw std::runtime_error("the grid did not paint");
    }
}

// The grid has painted with as many rows as its viewport shows, or with all
// rows of a shorter result.
void BenchWindow::waitForFirstScreen()
{
    TDBGrid* grid = window_.DBGrid1;
    GridModel* model = grid->gridModel();
    const int screenRows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() + 1;
    for (;;) {
        waitForPaint();
        if (model->rowCount() >= screenRows || !model->canFetchMore(QModelIndex()))
            return;
        model->fetchMore(QModelIndex());
    }
}

FirstScreens bestFirstScreens(const std::string& bigDirectory, const std::string& smallDirectory,
                              int rounds)
{
    const QString selectBig = QStringLiteral("SELECT * FROM big\n");
    BenchWindow window;
    FirstScreens best{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int round = 0; round < rounds; ++round) {
        window.openDirectory(QString::fromStdString(smallDirectory));
        best.small = std::min(best.small, window.runToFirstScreen(selectBig));
        window.openDirectory(QString::fromStdString(bigDirectory));
        best.big = std::min(best.big, window.runToFirstScreen(selectBig));
        if (window.rowsRead() == 0)
            throw std::runtime_error("the select showed no rows");
    }
    return best;
}
