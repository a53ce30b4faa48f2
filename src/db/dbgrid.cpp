#include "dbgrid.h"

#include "application.h"
#include "busycursor.h"
#include "datasource.h"
#include "gridmodel.h"
#include "query.h"
#include "resultdrain.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {

constexpr int indicatorWidth = 14;

} // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new GridModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true); // Tab moves between cells, not out of the grid
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Rows keep one height, so the header never measures them one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    fitRowHeightToFont();
    verticalHeader()->setFixedWidth(indicatorWidth);
    verticalHeader()->setHighlightSections(false);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { model_->setCurrentRow(current.isValid() ? current.row() : -1); });
}

// Rows are one line of text high, with a small margin, as the font says.
void TDBGrid::fitRowHeightToFont()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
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
    QHeaderView* titles = horizontalHeader();
    for (int column = 0; column < model_->columnCount(); ++column)
        titles->resizeSection(column, qMax(titles->defaultSectionSize(), titles->sectionSizeHint(column)));
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
}

void TDBGrid::clear()
{
    model_->setResult(nullptr);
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

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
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
    QTableView::keyPressEvent(event);
}
