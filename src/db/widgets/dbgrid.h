#pragma once

#include <QPointer>
#include "db/connection/resultsave.h"
#include "db/widgets/gridview.h"
#include "db/widgets/savedialog.h"

class GridModel;
class TDataSource;

// A read-only grid that shows what its data source's data set has open:
// a title row, grid lines, columns that can be widened and moved, and a
// narrow row indicator column. Columns start as wide as their title and
// the values of the first screen of rows. Ctrl+End reads the result to its
// true end; Ctrl+C copies the selected cells; Tab moves between cells and
// Ctrl+Tab leaves the grid, Tab never does.
class TDBGrid : public GridView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);

    GridModel* gridModel() const { return model_; }

    // Reads the whole result (busy cursor meanwhile) and makes its last row current.
    void goToLastRow();

    // Puts the selected cells (or the current one) on the clipboard.
    void copySelection();

    // Asks for a file and saves the whole result there (ResultSave); nothing
    // without a result.
    void saveResult();
    // The saving of results, whose progress the grid's news tells.
    ResultSave& resultSave() { return save_; }

    // The part of the viewport that the cells cover.
    QRect cellsRect() const;

    // Typing into the grid neither edits nor searches.
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeightToFont();
    void fitColumnsToValues();
    int rowsOnScreen() const;
    void showDataSet();
    void clear();

    QPointer<TDataSource> dataSource_;
    GridModel* model_;
    ResultSave save_;
    SaveDialog saveDialog_;
};
