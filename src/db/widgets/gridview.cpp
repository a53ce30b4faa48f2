#include "db/widgets/gridview.h"

#include "db/widgets/cornerbutton.h"
#include "db/widgets/gridaccessible.h"
#include "db/widgets/rowindicatormodel.h"

#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

int clampToInt(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

GridView::GridView(QWidget* parent)
    : QAbstractItemView(parent),
      titles_(new QHeaderView(Qt::Horizontal, this)),
      indicator_(new QHeaderView(Qt::Vertical, this)),
      screenRows_(new RowIndicatorModel(this)),
      corner_(new CornerButton(this))
{
    GridAccessible::install();
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);

    titles_->setSectionsClickable(true);
    titles_->setFirstSectionMovable(true);
    connect(titles_, &QHeaderView::sectionResized, this, &GridView::columnsChanged);
    connect(titles_, &QHeaderView::sectionMoved, this, &GridView::columnsChanged);
    connect(titles_, &QHeaderView::sectionCountChanged, this, &GridView::columnsChanged);
    connect(titles_, &QHeaderView::sectionPressed, this, &GridView::selectColumn);
    connect(titles_, &QHeaderView::sectionEntered, this, [this](int column) { selectColumnFrom(column, false); });
    connect(titles_, &QHeaderView::sectionHandleDoubleClicked, this, &GridView::resizeColumnToContents);
    connect(titles_, &QHeaderView::geometriesChanged, this, &GridView::updateGeometries);

    indicator_->setModel(screenRows_);
    indicator_->setSectionsClickable(true);
    indicator_->setSectionResizeMode(QHeaderView::Fixed);
    indicator_->setMinimumSectionSize(1);
    indicator_->setDefaultSectionSize(rowHeight_);
    connect(indicator_, &QHeaderView::sectionPressed, this,
            [this](int section) { selectRowFrom(screenRows_->firstRow() + section, true); });
    connect(indicator_, &QHeaderView::sectionEntered, this,
            [this](int section) { selectRowFrom(screenRows_->firstRow() + section, false); });

    connect(corner_, &QAbstractButton::clicked, this, &QAbstractItemView::selectAll);
}

GridView::~GridView() = default;

void GridView::setModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    if (QAbstractItemModel* old = this->model()) {
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &GridView::rowsChanged);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, &GridView::rowsChanged);
    }
    titles_->setModel(model);
    screenRows_->setSource(model);
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::rowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::rowsChanged);
}

void GridView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    titles_->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
}

void GridView::setRowHeight(int height)
{
    rowHeight_ = std::max(height, 1);
    indicator_->setDefaultSectionSize(rowHeight_);
    updateGeometries();
    viewport()->update();
}

int GridView::columnWidth(int column) const
{
    return titles_->sectionSize(column);
}

void GridView::setShowGrid(bool show)
{
    if (show == showGrid_)
        return;
    showGrid_ = show;
    viewport()->update();
}

int GridView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int GridView::columns() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

int GridView::topRow() const
{
    return verticalScrollBar()->value();
}

int GridView::wholeRowsOnScreen(int height) const
{
    return std::max(1, height / rowHeight_);
}

int GridView::rowY(std::int64_t row) const
{
    return clampToInt((row - topRow()) * rowHeight_);
}

int GridView::rowAt(int y) const
{
    const std::int64_t position = std::int64_t(topRow()) * rowHeight_ + y;
    if (position < 0 || position >= std::int64_t(rows()) * rowHeight_)
        return -1;
    return int(position / rowHeight_);
}

int GridView::columnAt(int x) const
{
    return titles_->logicalIndexAt(x);
}

int GridView::rowViewportPosition(int row) const
{
    return rowY(row);
}

int GridView::columnViewportPosition(int column) const
{
    return titles_->sectionViewportPosition(column);
}

int GridView::horizontalOffset() const
{
    return titles_->offset();
}

int GridView::verticalOffset() const
{
    return clampToInt(std::int64_t(topRow()) * rowHeight_);
}

bool GridView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

QRect GridView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return QRect();
    const int gridLine = showGrid_ ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), rowY(index.row()), columnWidth(index.column()) - gridLine,
                 rowHeight_ - gridLine);
}

QModelIndex GridView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row < 0 || column < 0)
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;

    // Columns: the scroll bar's value is the visual index of the first column shown.
    const int viewportWidth = viewport()->width();
    const int left = titles_->sectionPosition(index.column()) - titles_->offset();
    const int cellWidth = titles_->sectionSize(index.column());
    int visualColumn = titles_->visualIndex(index.column());
    const bool beyondLeft = left < 0;
    const bool beyondRight = left + cellWidth > viewportWidth;
    if (hint == PositionAtCenter || beyondRight) {
        const int room = hint == PositionAtCenter ? viewportWidth / 2 : viewportWidth;
        for (int x = cellWidth; visualColumn > 0; --visualColumn) {
            x += titles_->sectionSize(titles_->logicalIndex(visualColumn - 1));
            if (x > room)
                break;
        }
    }
    if (beyondLeft || beyondRight || hint == PositionAtCenter)
        horizontalScrollBar()->setValue(visualColumn);

    // Rows: the scroll bar's value is the top row.
    const int viewportHeight = viewport()->height();
    const std::int64_t top = std::int64_t(index.row() - topRow()) * rowHeight_;
    if (top < 0 || rowHeight_ > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtTop;
    } else if (top + rowHeight_ > viewportHeight) {
        if (hint == EnsureVisible)
            hint = PositionAtBottom;
    }
    if (hint == PositionAtTop)
        verticalScrollBar()->setValue(index.row());
    else if (hint == PositionAtBottom || hint == PositionAtCenter) {
        const int room = hint == PositionAtCenter ? viewportHeight / 2 : viewportHeight;
        const int above = std::max(0, (room - rowHeight_) / rowHeight_);
        verticalScrollBar()->setValue(std::max(0, index.row() - above));
    }
    update(index);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int bottom = rows() - 1;
    const int right = columns() - 1;
    if (bottom < 0 || right < 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, titles_->logicalIndex(0), rootIndex());

    int row = current.row();
    int visualColumn = titles_->visualIndex(current.column());
    switch (action) {
    case MoveUp:
        row = std::max(row - 1, 0);
        break;
    case MoveDown:
        row = std::min(row + 1, bottom);
        break;
    case MoveLeft:
        visualColumn = std::max(visualColumn - 1, 0);
        break;
    case MoveRight:
        visualColumn = std::min(visualColumn + 1, right);
        break;
    case MovePrevious: // the previous cell, from the first cell to the last
        if (--visualColumn < 0) {
            visualColumn = right;
            row = row == 0 ? bottom : row - 1;
        }
        break;
    case MoveNext: // the next cell, from the last cell to the first
        if (++visualColumn > right) {
            visualColumn = 0;
            row = row == bottom ? 0 : row + 1;
        }
        break;
    case MoveHome:
        visualColumn = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        visualColumn = right;
        if (modifiers & Qt::ControlModifier)
            row = bottom;
        break;
    case MovePageUp: {
        // The row that the current row's bottom reaches a screen higher up.
        const std::int64_t y = std::int64_t(row) * rowHeight_ + rowHeight_ - (showGrid_ ? 1 : 0) - 1
                               - viewport()->height();
        row = y < 0 ? 0 : int(y / rowHeight_);
        break;
    }
    case MovePageDown: {
        const std::int64_t y = std::int64_t(row) * rowHeight_ + viewport()->height();
        row = int(std::min<std::int64_t>(y / rowHeight_, bottom));
        break;
    }
    }
    return model()->index(row, titles_->logicalIndex(visualColumn), rootIndex());
}

void GridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndex topLeft = indexAt(QPoint(std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom())));
    const QModelIndex bottomRight =
        indexAt(QPoint(std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())));
    if (!selectionModel() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    QItemSelection selection;
    if (titles_->sectionsMoved()) {
        // Moved columns: each visual column between the corners is a range of its own.
        const int from = titles_->visualIndex(topLeft.column());
        const int to = titles_->visualIndex(bottomRight.column());
        for (int visual = from; visual <= to; ++visual) {
            const int column = titles_->logicalIndex(visual);
            selection.append(QItemSelectionRange(model()->index(topLeft.row(), column, rootIndex()),
                                                 model()->index(bottomRight.row(), column, rootIndex())));
        }
    } else {
        selection.append(QItemSelectionRange(topLeft, bottomRight));
    }
    selectionModel()->select(selection, command);
}

QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect screen = viewport()->rect();
    const int gridLine = showGrid_ ? 1 : 0;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int top = rowY(range.top());
        const int bottom = rowY(std::int64_t(range.bottom()) + 1) - 1 - gridLine;
        for (int column = range.left(); column <= range.right(); ++column) {
            const int x = columnViewportPosition(column);
            const QRect cells(QPoint(x, top), QPoint(x + columnWidth(column) - 1 - gridLine, bottom));
            if (screen.intersects(cells))
                region += cells.intersected(screen);
        }
    }
    return region;
}

void GridView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    option->showDecorationSelected = true;
}

QSize GridView::viewportSizeHint() const
{
    const std::int64_t height = std::int64_t(rows()) * rowHeight_;
    return QSize(titles_->length(), clampToInt(height));
}

int GridView::sizeHintForColumn(int column) const
{
    if (!model())
        return -1;
    ensurePolished();
    const int count = rows();
    const int precision = std::max(titles_->resizeContentsPrecision(), 1);
    const int onScreen = std::max(1, viewport()->height() / rowHeight_ + 1);
    // The rows on screen first, then those below and above them.
    const int first = std::max(0, std::min(topRow(), count - precision));
    const int last = std::min(count, first + std::max(precision, onScreen));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    for (int row = first; row < last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
            hint = std::max(hint, delegate->sizeHint(option, index).width());
    }
    return showGrid_ ? hint + 1 : hint;
}

void GridView::resizeColumnToContents(int column)
{
    titles_->resizeSection(column, std::max(sizeHintForColumn(column), titles_->sectionSizeHint(column)));
}

void GridView::selectRow(int row)
{
    selectRowFrom(row, true);
}

void GridView::selectColumn(int column)
{
    selectColumnFrom(column, true);
}

// A press on the row indicator (anchor) or a drag over it selects the rows
// from the anchor's to row, the current cell in the first column shown.
void GridView::selectRowFrom(int row, bool anchor)
{
    if (!selectionModel() || row < 0 || row >= rows() || selectionMode() == SingleSelection)
        return;
    const int column = titles_->logicalIndexAt(0);
    const QModelIndex index = model()->index(row, column, rootIndex());
    const QItemSelectionModel::SelectionFlags command = selectionCommand(index) & ~QItemSelectionModel::Toggle;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (anchor && !(command & QItemSelectionModel::Current))
        rowAnchor_ = row;
    const QModelIndex upper = model()->index(std::min(rowAnchor_, row), column, rootIndex());
    const QModelIndex lower = model()->index(std::max(rowAnchor_, row), column, rootIndex());
    selectionModel()->select(QItemSelection(upper, lower), command | QItemSelectionModel::Rows);
}

// The same for the column titles: the current cell in the top row shown.
void GridView::selectColumnFrom(int column, bool anchor)
{
    if (!selectionModel() || column < 0 || column >= columns() || selectionMode() == SingleSelection)
        return;
    const int row = std::max(rowAt(0), 0);
    const QModelIndex index = model()->index(row, column, rootIndex());
    const QItemSelectionModel::SelectionFlags command = selectionCommand(index) & ~QItemSelectionModel::Toggle;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (anchor && !(command & QItemSelectionModel::Current))
        columnAnchor_ = column;
    const QModelIndex first = model()->index(row, columnAnchor_, rootIndex());
    if (titles_->sectionsMoved() && columnAnchor_ != column) {
        setSelection(visualRect(first) | visualRect(index), command | QItemSelectionModel::Columns);
        return;
    }
    const QModelIndex left = model()->index(row, std::min(columnAnchor_, column), rootIndex());
    const QModelIndex right = model()->index(row, std::max(columnAnchor_, column), rootIndex());
    selectionModel()->select(QItemSelection(left, right), command | QItemSelectionModel::Columns);
}

void GridView::paintEvent(QPaintEvent* event)
{
    const int rowCount = rows();
    if (rowCount == 0 || titles_->count() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const int gridLine = showGrid_ ? 1 : 0;
    const int contentRight = titles_->length() - titles_->offset() - 1;
    const int contentBottom = rowY(rowCount) - 1;
    for (QRect area : event->region()) {
        area.setRight(std::min(area.right(), contentRight));
        area.setBottom(std::min(area.bottom(), contentBottom));
        if (!area.isValid())
            continue;
        int left = titles_->visualIndexAt(area.left());
        int right = titles_->visualIndexAt(area.right());
        if (left == -1)
            left = 0;
        if (right == -1)
            right = titles_->count() - 1;
        const int top = rowAt(area.top());
        int bottom = rowAt(area.bottom());
        if (top == -1)
            continue;
        if (bottom == -1)
            bottom = rowCount - 1;
        for (int row = top; row <= bottom; ++row) {
            for (int visual = left; visual <= right; ++visual) {
                const int column = titles_->logicalIndex(visual);
                option.rect = QRect(columnViewportPosition(column), rowY(row), columnWidth(column) - gridLine,
                                    rowHeight_ - gridLine);
                drawCell(painter, option, model()->index(row, column, rootIndex()));
            }
        }
        if (showGrid_)
            drawGridLines(painter, area, top, bottom, left, right);
    }
}

void GridView::drawCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    if (selectionModel() && selectionModel()->isSelected(index))
        cell.state |= QStyle::State_Selected;
    if (index == hover_)
        cell.state |= QStyle::State_MouseOver;
    if (cell.state & QStyle::State_Enabled) {
        if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
            cell.state &= ~QStyle::State_Enabled;
            cell.palette.setCurrentColorGroup(QPalette::Disabled);
        } else {
            cell.palette.setCurrentColorGroup(QPalette::Normal);
        }
    }
    if (index == currentIndex() && (hasFocus() || viewport()->hasFocus()))
        cell.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, cell, index);
    if (index == currentIndex())
        drawCurrentMark(painter, cell);
}

// The current cell is framed, two pixels wide while the grid has the focus
// and one without, in the text colour of its background, so that it shows
// without telling colours apart.
void GridView::drawCurrentMark(QPainter& painter, const QStyleOptionViewItem& cell) const
{
    const bool selected = cell.state & QStyle::State_Selected;
    const int width = cell.state & QStyle::State_HasFocus ? 2 : 1;
    const QColor color = cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QPen old = painter.pen();
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const qreal inset = width / 2.0;
    painter.drawRect(QRectF(cell.rect).adjusted(inset, inset, -inset, -inset));
    painter.setPen(old);
}

void GridView::drawGridLines(QPainter& painter, const QRect& area, int top, int bottom, int left, int right) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen old = painter.pen();
    painter.setPen(QPen(color, 1, Qt::SolidLine));
    for (int row = top; row <= bottom; ++row) {
        const int y = rowY(row) + rowHeight_ - 1;
        painter.drawLine(QLineF(area.left(), y, area.right(), y).translated(0.5, 0.5));
    }
    for (int visual = left; visual <= right; ++visual) {
        const int column = titles_->logicalIndex(visual);
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter.drawLine(QLineF(x, area.top(), x, area.bottom()).translated(0.5, 0.5));
    }
    painter.setPen(old);
}

void GridView::scrollContentsBy(int dx, int dy)
{
    int pixelsX = 0;
    if (dx) {
        const int old = titles_->offset();
        titles_->setOffsetToSectionPosition(horizontalScrollBar()->value());
        pixelsX = old - titles_->offset();
    }
    const std::int64_t pixelsY = std::int64_t(dy) * rowHeight_;
    if (dy)
        showScreenRows();
    if (std::abs(pixelsX) < viewport()->width() && std::abs(pixelsY) < viewport()->height())
        viewport()->scroll(pixelsX, int(pixelsY));
    else
        viewport()->update();
}

void GridView::updateGeometries()
{
    if (updatingGeometries_)
        return;
    updatingGeometries_ = true;

    const int width = indicator_->isHidden() ? 0 : std::min(std::max(indicator_->minimumWidth(),
                                                                      indicator_->sizeHint().width()),
                                                             indicator_->maximumWidth());
    const int height = titles_->isHidden() ? 0 : std::min(std::max(titles_->minimumHeight(),
                                                                    titles_->sizeHint().height()),
                                                           titles_->maximumHeight());
    setViewportMargins(width, height, 0, 0);
    const QRect area = viewport()->geometry();
    indicator_->setGeometry(area.left() - width, area.top(), width, area.height());
    titles_->setGeometry(area.left(), area.top() - height, area.width(), height);
    corner_->setHidden(titles_->isHidden() || indicator_->isHidden());
    corner_->setGeometry(area.left() - width, area.top() - height, width, height);

    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    if (most.width() >= titles_->length() && std::int64_t(most.height()) >= std::int64_t(rows()) * rowHeight_)
        size = most;

    // Columns: as many of the last ones as fit whole make the last page.
    const int columnCount = titles_->count();
    int columnsOnScreen = 0;
    for (int x = 0, visual = columnCount - 1; visual >= 0; --visual) {
        x += titles_->sectionSize(titles_->logicalIndex(visual));
        if (x > size.width())
            break;
        ++columnsOnScreen;
    }
    columnsOnScreen = std::max(columnsOnScreen, 1);
    horizontalScrollBar()->setRange(0, columnCount - columnsOnScreen);
    horizontalScrollBar()->setPageStep(columnsOnScreen);
    horizontalScrollBar()->setSingleStep(1);
    if (columnsOnScreen >= columnCount)
        titles_->setOffset(0);

    // Rows: computed, whatever their number.
    const int rowsOnScreen = wholeRowsOnScreen(size.height());
    verticalScrollBar()->setRange(0, rows() - rowsOnScreen);
    verticalScrollBar()->setPageStep(rowsOnScreen);
    verticalScrollBar()->setSingleStep(1);
    showScreenRows();

    updatingGeometries_ = false;
    QAbstractItemView::updateGeometries();
}

// The row indicator holds a section for each row on screen, the last one
// drawn in part included.
void GridView::showScreenRows()
{
    const int top = topRow();
    const int onScreen = (viewport()->height() + rowHeight_ - 1) / rowHeight_;
    screenRows_->showRows(top, std::clamp(rows() - top, 0, onScreen));
}

void GridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    const bool onScreen = rowY(start) < viewport()->height();
    updateGeometries();
    if (onScreen)
        viewport()->update();
}

// The base class tells assistive technology of a child by its number,
// which a view of its own does not have; the grid names the cell instead.
void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    GridAccessible::currentMoved(this, current);
}

void GridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    GridAccessible::selectionChanged(this, selected, deselected);
}

// Entering the grid a screen reader hears the table first; the current cell
// is told after it, so that the reader ends on the cell.
void GridView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    QMetaObject::invokeMethod(this, [this] { GridAccessible::currentMoved(this, currentIndex()); },
                              Qt::QueuedConnection);
}

void GridView::rowsChanged()
{
    updateGeometries();
    viewport()->update();
}

void GridView::columnsChanged()
{
    updateGeometries();
    titles_->setOffsetToSectionPosition(horizontalScrollBar()->value());
    viewport()->update();
}

void GridView::reset()
{
    QAbstractItemView::reset();
    hover_ = QPersistentModelIndex();
    rowsChanged();
}

bool GridView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPersistentModelIndex hovered = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        if (hovered != hover_) {
            update(hover_);
            hover_ = hovered;
            update(hover_);
        }
        break;
    }
    case QEvent::HoverLeave:
        update(hover_);
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}
