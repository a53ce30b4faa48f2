#include "db/widgets/griddelegate.h"

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The model right-aligns numbers, and only numbers.
    if (option->displayAlignment & Qt::AlignRight)
        option->textElideMode = Qt::ElideLeft;
}
