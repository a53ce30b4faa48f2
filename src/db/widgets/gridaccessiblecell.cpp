#include "db/widgets/gridaccessiblecell.h"

#include "db/widgets/gridaccessible.h"
#include "db/widgets/gridview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

GridAccessibleCell::GridAccessibleCell(GridView* view, int row, int column)
    : view_(view), row_(row), column_(column)
{
}

void* GridAccessibleCell::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface && !isTitle())
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool GridAccessibleCell::isValid() const
{
    if (!view_ || !view_->model())
        return false;
    const QAbstractItemModel* model = view_->model();
    return column_ >= 0 && column_ < model->columnCount(view_->rootIndex())
           && row_ < model->rowCount(view_->rootIndex());
}

QAccessibleInterface* GridAccessibleCell::parent() const
{
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QString GridAccessibleCell::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    if (isTitle())
        return view_->model()->headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString();
    return valueText();
}

// The text the grid's delegate draws for the value, not the raw value. NULL,
// drawn as an empty cell, is read as "NULL" so that it differs from an empty text.
QString GridAccessibleCell::valueText() const
{
    const QModelIndex index = view_->model()->index(row_, column_, view_->rootIndex());
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid())
        return QStringLiteral("NULL");
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view_->itemDelegateForIndex(index)))
        return delegate->displayText(value, view_->locale());
    return value.toString();
}

QRect GridAccessibleCell::rect() const
{
    if (!isValid())
        return {};
    if (isTitle()) {
        QHeaderView* titles = view_->horizontalHeader();
        const QRect section(titles->sectionViewportPosition(column_), 0, titles->sectionSize(column_),
                            titles->height());
        return QRect(titles->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    const QRect cell = view_->visualRect(view_->model()->index(row_, column_, view_->rootIndex()));
    return QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::Role GridAccessibleCell::role() const
{
    return isTitle() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State GridAccessibleCell::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    if (isTitle())
        return state;
    const QRect onScreen = view_->viewport()->rect();
    state.invisible = !onScreen.intersects(view_->visualRect(view_->model()->index(row_, column_, view_->rootIndex())));
    state.readOnly = true;
    state.focusable = true;
    state.selectable = true;
    state.multiSelectable = view_->selectionMode() != QAbstractItemView::SingleSelection;
    state.selected = isSelected();
    const QModelIndex current = view_->currentIndex();
    state.active = current.row() == row_ && current.column() == column_;
    state.focused = state.active && view_->hasFocus();
    return state;
}

bool GridAccessibleCell::isSelected() const
{
    if (!isValid() || isTitle() || !view_->selectionModel())
        return false;
    return view_->selectionModel()->isSelected(view_->model()->index(row_, column_, view_->rootIndex()));
}

QList<QAccessibleInterface*> GridAccessibleCell::columnHeaderCells() const
{
    auto* grid = dynamic_cast<GridAccessible*>(parent());
    if (!grid || !isValid())
        return {};
    return {grid->titleAt(column_)};
}
