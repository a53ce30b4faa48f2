#include "db/widgets/rowindicatormodel.h"

#include <algorithm>

void RowIndicatorModel::setSource(QAbstractItemModel* source)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        connect(source_, &QAbstractItemModel::headerDataChanged, this, &RowIndicatorModel::sourceHeaderChanged);
    showRows(0, 0);
}

void RowIndicatorModel::showRows(int first, int count)
{
    count = std::max(count, 0);
    if (count > count_) {
        beginInsertRows(QModelIndex(), count_, count - 1);
        count_ = count;
        endInsertRows();
    } else if (count < count_) {
        beginRemoveRows(QModelIndex(), count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
    first_ = first;
    if (count_ > 0)
        emit headerDataChanged(Qt::Vertical, 0, count_ - 1);
}

int RowIndicatorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int RowIndicatorModel::columnCount(const QModelIndex&) const
{
    return 0;
}

QVariant RowIndicatorModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

QVariant RowIndicatorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Vertical || section < 0 || section >= count_ || !source_)
        return QVariant();
    return source_->headerData(first_ + section, Qt::Vertical, role);
}

void RowIndicatorModel::sourceHeaderChanged(Qt::Orientation orientation, int first, int last)
{
    if (orientation != Qt::Vertical)
        return;
    const int from = std::max(first - first_, 0);
    const int to = std::min(last - first_, count_ - 1);
    if (from <= to)
        emit headerDataChanged(Qt::Vertical, from, to);
}
