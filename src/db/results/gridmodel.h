#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class ResultCache;
class ResultDrain;

// The rows of an open result as a read-only table: one column per field,
// titled with its name, rows in the engine's order. The rows shown grow as
// the result reads them (in the background, or in batches as the view asks
// for them); values are formatted only when a cell is shown.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int batchRows = 5000;

    explicit GridModel(QObject* parent = nullptr);

    // Shows result (rows it has read already included), or nothing when null.
    // The model does not own it; set null before it goes. Without a reader
    // the model reads more rows from the result itself; with one, through it.
    void setResult(ResultCache* result, ResultDrain* reader = nullptr);
    ResultCache* result() const { return result_; }

    // Reads the result to its end.
    void fetchAll();
    // Announces the rows the result has read beyond those shown.
    void showFetchedRows();

    // The row the row indicator marks, or -1.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    int fetchedRows() const;

    ResultCache* result_ = nullptr;
    QPointer<ResultDrain> reader_;
    int rows_ = 0;
    int currentRow_ = -1;
    // True while a change is announced: a view that asks for more rows in
    // answer gets none until the change is complete.
    bool announcing_ = false;
};
