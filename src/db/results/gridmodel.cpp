#include "db/results/gridmodel.h"

#include "db/connection/errordisplay.h"
#include "db/connection/errormessage.h"
#include "db/connection/resultdrain.h"
#include "db/results/celltext.h"
#include "engine/results/resultcache.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <climits>
#include <utility>

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridModel::setResult(ResultCache* result, ResultDrain* reader)
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    beginResetModel();
    Q_ASSERT(!result == !reader);
    result_ = result;
    reader_ = reader;
    failed_ = false;
    failure_.clear();
    unshown_ = nullptr;
    rows_ = result_ ? fetchedRows() : 0;
    currentRow_ = -1;
    endResetModel();
}

void GridModel::fetchAll()
{
    if (!result_ || !reader_ || announcing_)
        return;
    reader_->readToEnd();
    showFetchedRows();
}

void GridModel::setCurrentRow(int row)
{
    if (row == currentRow_)
        return;
    const int old = currentRow_;
    currentRow_ = row;
    if (old >= 0 && old < rows_)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows_)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !result_ ? 0 : result_->columnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return QVariant();
    engine::Value value;
    try {
        value = result_->value(std::size_t(index.row()), index.column());
    } catch (const std::exception& e) {
        noteFailure(e);
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return celltext::isNumber(value.type) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    return value.type == engine::ValueType::Null ? QVariant() : QVariant(celltext::shown(value));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return QVariant();
        return QString::fromStdString(result_->columns()[std::size_t(section)].name);
    }
    if (section < 0 || section >= rows_)
        return QVariant();
    if (role == Qt::DisplayRole)
        return section == currentRow_ ? QStringLiteral("\u25B8") : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QVariant();
}

bool GridModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !result_)
        return false;
    return !result_->atEnd() || result_->rowCount() > std::size_t(rows_);
}

void GridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !result_ || !reader_ || announcing_)
        return;
    // Called by the view as it scrolls: a failure to read on is shown here.
    if (result_->rowCount() <= std::size_t(rows_))
        errordisplay::handleEvent([this] { reader_->readMore(batchRows); });
    showFetchedRows();
}

int GridModel::fetchedRows() const
{
    return int(std::min<std::size_t>(result_->rowCount(), INT_MAX));
}

void GridModel::showFetchedRows()
{
    if (!result_)
        return;
    const int available = fetchedRows();
    if (available <= rows_)
        return;
    const QScopedValueRollback<bool> announcing(announcing_, true);
    beginInsertRows(QModelIndex(), rows_, available - 1);
    rows_ = available;
    endInsertRows();
}

void GridModel::noteFailure(const std::exception& failure) const
{
    if (failed_)
        return; // shown once for the result
    failed_ = true;
    failure_ = exceptionMessage(failure);
    unshown_ = std::current_exception();
    QMetaObject::invokeMethod(const_cast<GridModel*>(this), &GridModel::showFailure, Qt::QueuedConnection);
}

void GridModel::showFailure()
{
    const std::exception_ptr failure = std::exchange(unshown_, nullptr);
    if (!failure || !errordisplay::installed())
        return; // the result it came from went, or there is no error display
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        errordisplay::show(e);
    }
}
