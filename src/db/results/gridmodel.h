#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

#include <exception>

class ResultCache;
class ResultDrain;

// The rows of an open result as a read-only table: one column per field,
// titled with its name, rows in the engine's order. The rows shown grow as
// the result's reader reads them (in the background, or in batches as the
// view asks for them); values are formatted only when a cell is shown.
//
// A value that cannot be read (its spill file failed) draws as an empty
// cell: the failure never goes through the view's painting. The first such
// failure of a result is shown by the error display once the painting is
// over; the window goes on.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int batchRows = 5000;

    explicit GridModel(QObject* parent = nullptr);

    // Shows result (rows it has read already included), reading more rows
    // through reader, the result's reader on its connection's thread; or
    // nothing when both are null. The model owns neither; set null before
    // they go.
    void setResult(ResultCache* result, ResultDrain* reader);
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

    // The error display's text for the first value of the result that could
    // not be read, or empty.
    const QString& failure() const { return failure_; }

private:
    int fetchedRows() const;
    // Keeps the failure of reading a value, to show after the painting.
    void noteFailure(const std::exception& failure) const;
    void showFailure();

    ResultCache* result_ = nullptr;
    QPointer<ResultDrain> reader_;
    int rows_ = 0;
    int currentRow_ = -1;
    // True while a change is announced: a view that asks for more rows in
    // answer gets none until the change is complete.
    bool announcing_ = false;
    mutable bool failed_ = false;
    mutable QString failure_;
    mutable std::exception_ptr unshown_; // the failure, until shown
};
