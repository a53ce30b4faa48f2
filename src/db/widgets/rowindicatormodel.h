#pragma once

#include <QAbstractTableModel>
#include <QPointer>

// The rows on screen as the sections of a vertical header: section i is
// row first + i of the source model, titled as the source titles that row.
// The header so holds one section per row on screen, never one per row of
// the result.
class RowIndicatorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSource(QAbstractItemModel* source);
    // Shows count rows from row first of the source.
    void showRows(int first, int count);
    int firstRow() const { return first_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void sourceHeaderChanged(Qt::Orientation orientation, int first, int last);

    QPointer<QAbstractItemModel> source_;
    int first_ = 0;
    int count_ = 0;
};
