#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

#include <cstdint>

class CornerButton;
class QHeaderView;
class RowIndicatorModel;

// A table view whose rows all have one height, so that a row's place is
// computed (row × height) and nothing is kept per row: showing, growing and
// scrolling cost the same at any number of rows. The column titles are a
// header whose sections can be widened and moved; the row indicator is a
// header of the rows on screen only. The vertical scroll bar counts rows
// (its value is the top row), the horizontal one columns, as a table view
// scrolling by items does.
class GridView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

    QHeaderView* horizontalHeader() const { return titles_; }
    // The row indicator: section i is the i-th row on screen.
    QHeaderView* verticalHeader() const { return indicator_; }

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height);
    int columnWidth(int column) const;

    bool showGrid() const { return showGrid_; }
    void setShowGrid(bool show);

    // The row or column at a viewport coordinate, or -1.
    int rowAt(int y) const;
    int columnAt(int x) const;
    int rowViewportPosition(int row) const;
    int columnViewportPosition(int column) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Measures the rows on screen and those around them, up to the header's
    // precision, never every row.
    int sizeHintForColumn(int column) const override;

public slots:
    void reset() override;
    void selectRow(int row);
    void selectColumn(int column);
    void resizeColumnToContents(int column);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    QSize viewportSizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

protected slots:
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void drawCurrentMark(QPainter& painter, const QStyleOptionViewItem& cell) const;
    int rows() const;
    int columns() const;
    int topRow() const;
    // The number of rows that fit the viewport whole (at least one).
    int wholeRowsOnScreen(int height) const;
    // A row's top in viewport coordinates, kept within int.
    int rowY(std::int64_t row) const;
    void selectRowFrom(int row, bool anchor);
    void selectColumnFrom(int column, bool anchor);
    void drawCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void drawGridLines(QPainter& painter, const QRect& area, int top, int bottom, int left, int right) const;
    void showScreenRows();
    void rowsChanged();
    void columnsChanged();

    QHeaderView* titles_;
    QHeaderView* indicator_;
    RowIndicatorModel* screenRows_;
    CornerButton* corner_;
    int rowHeight_ = 20;
    bool showGrid_ = true;
    bool updatingGeometries_ = false;
    int rowAnchor_ = 0;
    int columnAnchor_ = 0;
    QPersistentModelIndex hover_;
};
