#pragma once

#include <QStyledItemDelegate>

// Draws the grid's cells: a number too wide for its column loses its first
// digits rather than its last, so the digits that tell rows apart stay
// visible; text loses its end.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
