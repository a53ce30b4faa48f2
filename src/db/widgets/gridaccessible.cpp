#include "db/widgets/gridaccessible.h"

#include "db/widgets/accessiblefactory.h"
#include "db/widgets/gridaccessiblecell.h"
#include "db/widgets/gridview.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <climits>

namespace {

quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

int rowOfKey(quint64 key)
{
    return int(quint32(key >> 32));
}

} // namespace

GridAccessible::GridAccessible(GridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

GridAccessible::~GridAccessible()
{
    dropCells();
}

void GridAccessible::install()
{
    installAccessible<GridView, GridAccessible>();
}

void GridAccessible::currentMoved(GridView* view, const QModelIndex& current)
{
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    auto* grid = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(view));
    if (!grid)
        return;
    if (QAccessibleInterface* cell = grid->cellAt(current.row(), current.column())) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void GridAccessible::selectionChanged(GridView* view, const QItemSelection& selected,
                                      const QItemSelection& deselected)
{
    if (!QAccessible::isActive())
        return;
    auto* grid = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(view));
    if (!grid)
        return;
    QAccessibleEvent within(grid, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
    qint64 cells = 0;
    for (const QItemSelection* change : {&selected, &deselected})
        for (const QItemSelectionRange& range : *change)
            cells += qint64(range.width()) * range.height();
    if (cells > cellEventLimit)
        return;
    const auto tell = [grid](const QItemSelection& change, QAccessible::Event type) {
        for (const QItemSelectionRange& range : change)
            for (int row = range.top(); row <= range.bottom(); ++row)
                for (int column = range.left(); column <= range.right(); ++column)
                    if (QAccessibleInterface* cell = grid->cellAt(row, column)) {
                        QAccessibleEvent event(cell, type);
                        QAccessible::updateAccessibility(&event);
                    }
    };
    tell(deselected, QAccessible::SelectionRemove);
    tell(selected, QAccessible::SelectionAdd);
}

GridView* GridAccessible::view() const
{
    return static_cast<GridView*>(widget());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::rowCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

int GridAccessible::columnCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model ? model->columnCount(view()->rootIndex()) : 0;
}

// The children are the cells, row by row; past int's range (tens of
// millions of rows of many columns) the rows beyond are not numbered.
int GridAccessible::childCount() const
{
    return int(std::min<qint64>(qint64(rowCount()) * columnCount(), INT_MAX));
}

QAccessibleInterface* GridAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0)
        return nullptr;
    return cellAt(index / columns, index % columns);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    auto* cell = dynamic_cast<const GridAccessibleCell*>(child);
    if (!cell || cell->rowIndex() < 0 || cell->table() != this)
        return -1;
    const qint64 index = qint64(cell->rowIndex()) * columnCount() + cell->columnIndex();
    return index < INT_MAX ? int(index) : -1;
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const
{
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    if (index.isValid())
        return cellAt(index.row(), index.column());
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* GridAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid())
        return nullptr;
    return cellAt(current.row(), current.column());
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(row, column);
}

QAccessibleInterface* GridAccessible::titleAt(int column) const
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(-1, column);
}

// Interfaces are owned by Qt's registry once registered; the cache only
// finds them again and deletes them when it is full or the cells moved.
QAccessibleInterface* GridAccessible::cachedCell(int row, int column) const
{
    const quint64 key = cellKey(row, column);
    if (const auto found = cells_.constFind(key); found != cells_.constEnd())
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*found))
            return cell;
    if (cells_.size() >= cacheLimit)
        const_cast<GridAccessible*>(this)->dropCells();
    auto* cell = new GridAccessibleCell(view(), row, column);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void GridAccessible::dropCells()
{
    for (const QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
}

void GridAccessible::dropCellsFromRow(int row)
{
    for (auto it = cells_.begin(); it != cells_.end();) {
        const int cellRow = rowOfKey(it.key());
        if (cellRow >= row) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
}

// Rows appended at the end leave every cell where it was; anything else
// may have moved or removed them.
void GridAccessible::modelChange(QAccessibleTableModelChangeEvent* event)
{
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted)
        dropCellsFromRow(std::max(event->firstRow(), 0));
    else
        dropCells();
}

// Selected cells can be every cell of millions of rows: the count is
// computed from the selection's ranges, the list holds the first ones
// (at most listLimit and never more than the cache holds).
int GridAccessible::selectedCellCount() const
{
    const QItemSelectionModel* selection = view()->selectionModel();
    if (!selection)
        return 0;
    qint64 count = 0;
    for (const QItemSelectionRange& range : selection->selection())
        count += qint64(range.width()) * range.height();
    return int(std::min<qint64>(count, INT_MAX));
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    const QItemSelectionModel* selection = view()->selectionModel();
    if (!selection)
        return cells;
    // The list's cells must all stay in the cache until it is returned.
    const int wanted = std::min({selectedCellCount(), listLimit, cacheLimit});
    if (cells_.size() + wanted > cacheLimit)
        const_cast<GridAccessible*>(this)->dropCells();
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column) {
                if (cells.size() >= wanted)
                    return cells;
                cells.append(cellAt(row, column));
            }
        }
    }
    return cells;
}

QString GridAccessible::columnDescription(int column) const
{
    const QAbstractItemModel* model = view()->model();
    return model ? model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QString GridAccessible::rowDescription(int) const
{
    return {};
}

// A range spanning every column is a selected row, one spanning every row
// a selected column.
int GridAccessible::selectedRowCount() const
{
    const QItemSelectionModel* selection = view()->selectionModel();
    if (!selection)
        return 0;
    qint64 count = 0;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.width() == columnCount())
            count += range.height();
    return int(std::min<qint64>(count, INT_MAX));
}

int GridAccessible::selectedColumnCount() const
{
    return int(selectedColumns().size());
}

QList<int> GridAccessible::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel* selection = view()->selectionModel();
    if (!selection)
        return rows;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.width() != columnCount())
            continue;
        for (int row = range.top(); row <= range.bottom() && rows.size() < listLimit; ++row)
            rows.append(row);
    }
    return rows;
}

QList<int> GridAccessible::selectedColumns() const
{
    QList<int> columns;
    const QItemSelectionModel* selection = view()->selectionModel();
    if (!selection)
        return columns;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.height() != rowCount())
            continue;
        for (int column = range.left(); column <= range.right(); ++column)
            columns.append(column);
    }
    return columns;
}

bool GridAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel* selection = view()->selectionModel();
    return selection && selection->isRowSelected(row, view()->rootIndex());
}

bool GridAccessible::isColumnSelected(int column) const
{
    const QItemSelectionModel* selection = view()->selectionModel();
    return selection && selection->isColumnSelected(column, view()->rootIndex());
}

bool GridAccessible::selectRow(int row)
{
    if (row < 0 || row >= rowCount() || !view()->selectionModel())
        return false;
    view()->selectRow(row);
    return true;
}

bool GridAccessible::selectColumn(int column)
{
    if (column < 0 || column >= columnCount() || !view()->selectionModel())
        return false;
    view()->selectColumn(column);
    return true;
}

bool GridAccessible::unselectRow(int row)
{
    QItemSelectionModel* selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    const QModelIndex first = view()->model()->index(row, 0, view()->rootIndex());
    selection->select(first, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

bool GridAccessible::unselectColumn(int column)
{
    QItemSelectionModel* selection = view()->selectionModel();
    if (!selection || column < 0 || column >= columnCount())
        return false;
    const QModelIndex first = view()->model()->index(0, column, view()->rootIndex());
    selection->select(first, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
    return true;
}
