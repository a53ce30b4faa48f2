#pragma once

#include <QAccessibleWidget>
#include <QHash>

class GridView;
class QItemSelection;
class QModelIndex;

// What assistive technology is told of a grid view: a table with the grid's
// accessible name and description whose cells are offered one by one. A
// cell's interface is made when asked for and kept in a cache of at most
// cacheLimit cells (about a few screens), so that nothing grows with the
// number of rows; a cell dropped from the cache is made anew when asked for
// again. Lists of selected cells or rows hold at most listLimit entries.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    static constexpr int cacheLimit = 512;
    static constexpr int listLimit = 1000;

    explicit GridAccessible(GridView* view);
    ~GridAccessible() override;

    // Makes every grid view answer with a GridAccessible; once per process.
    static void install();
    // Tells assistive technology that the current cell of view moved to current.
    static void currentMoved(GridView* view, const QModelIndex& current);
    // Tells assistive technology that the selection of view changed: one
    // event for the table, and one for each cell of a change of at most
    // cellEventLimit cells.
    static void selectionChanged(GridView* view, const QItemSelection& selected, const QItemSelection& deselected);
    static constexpr int cellEventLimit = 64;

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The interface of a column's title, made and cached as a cell is.
    QAccessibleInterface* titleAt(int column) const;

private:
    GridView* view() const;
    QAccessibleInterface* cachedCell(int row, int column) const;
    void dropCells();
    void dropCellsFromRow(int row);

    mutable QHash<quint64, QAccessible::Id> cells_;
};
