#include "db/widgets/dbgrid.h"

#include "db/widgets/application.h"
#include "db/threading/busycursor.h"
#include "db/results/cellcopy.h"
#include "db/connection/datasource.h"
#include "db/widgets/griddelegate.h"
#include "db/results/gridmodel.h"
#include "db/connection/query.h"
#include "engine/results/resultcache.h"
#include "db/connection/resultdrain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>

namespace {

constexpr int indicatorWidth = 14;
constexpr int minColumnWidth = 40;
constexpr int maxColumnWidth = 300;

} // namespace

TDBGrid::TDBGrid(QWidget* parent) : GridView(parent), model_(new GridModel(this))
{
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shift+click, Shift+arrows and Ctrl+A select a block of cells to copy.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(true); // Tab moves between cells, not out of the grid
    setShowGrid(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    fitRowHeightToFont();
    verticalHeader()->setFixedWidth(indicatorWidth);
    verticalHeader()->setHighlightSections(false);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { model_->setCurrentRow(current.isValid() ? current.row() : -1); });
}

// Rows are one line of text high, with a small margin, as the font says.
void TDBGrid::fitRowHeightToFont()
{
    setRowHeight(fontMetrics().height() + 4);
}

void TDBGrid::changeEvent(QEvent* event)
{
    GridView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowHeightToFont();
}

TDataSource* TDBGrid::dataSource() const
{
    return dataSource_;
}

void TDBGrid::setDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = source;
    clear();
    if (!dataSource_)
        return;
    connect(dataSource_, &TDataSource::dataSetOpened, this, &TDBGrid::showDataSet);
    connect(dataSource_, &TDataSource::dataSetClosed, this, &TDBGrid::clear);
    showDataSet();
}

void TDBGrid::showDataSet()
{
    TQuery* query = dataSource_ ? dataSource_->dataSet() : nullptr;
    ResultDrain* reader = query ? query->reader() : nullptr;
    model_->setResult(query ? query->result() : nullptr, reader);
    if (reader) // rows read in the background grow the grid
        connect(reader, &ResultDrain::rowsArrived, model_, &GridModel::showFetchedRows);
    fitColumnsToValues();
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
}

// Each column as wide as the wider of its title and the values of the rows
// that the first screen shows, within bounds; values are measured as the
// cells draw them, in the grid's font.
void TDBGrid::fitColumnsToValues()
{
    QHeaderView* titles = horizontalHeader();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridLine = showGrid() ? 1 : 0;
    const int rows = std::min(model_->rowCount(), rowsOnScreen());
    for (int column = 0; column < model_->columnCount(); ++column) {
        int width = titles->sectionSizeHint(column);
        for (int row = 0; row < rows && width < maxColumnWidth; ++row) {
            const QModelIndex cell = model_->index(row, column);
            width = std::max(width, itemDelegateForIndex(cell)->sizeHint(option, cell).width() + gridLine);
        }
        titles->resizeSection(column, std::clamp(width, minColumnWidth, maxColumnWidth));
    }
}

int TDBGrid::rowsOnScreen() const
{
    return std::max(1, (viewport()->height() + rowHeight() - 1) / rowHeight());
}

void TDBGrid::clear()
{
    model_->setResult(nullptr, nullptr);
}

// The row indicator holds the rows on screen only, so the rows' extent
// comes from their places: from the first row's top to the last one's bottom.
QRect TDBGrid::cellsRect() const
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return QRect();
    const int top = rowViewportPosition(0);
    const int bottom = rowViewportPosition(rows);
    const QRect cells(-horizontalOffset(), top, horizontalHeader()->length(), bottom - top);
    return cells & viewport()->rect();
}

void TDBGrid::goToLastRow()
{
    {
        BusyCursor busy;
        model_->fetchAll();
    }
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(rows - 1, column));
    scrollTo(currentIndex());
}

void TDBGrid::copySelection()
{
    QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty() && currentIndex().isValid())
        selection.select(currentIndex(), currentIndex());
    if (selection.isEmpty() || !model_->result())
        return;
    std::vector<int> columnOrder;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual)
        columnOrder.push_back(horizontalHeader()->logicalIndex(visual));
    if (std::unique_ptr<QMimeData> cells = copyCells(*model_->result(), selection, columnOrder))
        QGuiApplication::clipboard()->setMimeData(cells.release());
}

void TDBGrid::saveResult()
{
    TQuery* query = dataSource_ ? dataSource_->dataSet() : nullptr;
    if (!query || !query->active() || !model_->result())
        return;
    ResultSave::checkSavable(*query);
    const QString fileName = saveDialog_.ask(window());
    if (fileName.isEmpty())
        return;
    save_.save(*query, fileName);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->matches(QKeySequence::Copy)) {
        TApplication::handleEvent([this] { copySelection(); });
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        TApplication::handleEvent([this] { saveResult(); });
        event->accept();
        return;
    }
    // Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab move on to the
    // next and previous control.
    // Tab and Shift+Tab never leave it, also where there is no other cell to go to.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if (control)
            QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        else
            GridView::keyPressEvent(event);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_End && control) {
        TApplication::handleEvent([this] { goToLastRow(); });
        event->accept();
        return;
    }
    // The result is read-only: no row to insert, none to delete.
    if (event->key() == Qt::Key_Insert || (event->key() == Qt::Key_Delete && control)) {
        event->accept();
        return;
    }
    GridView::keyPressEvent(event);
}
