#include "db/widgets/gridnotice.h"

#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnoticeaccessible.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPainter>

#include <algorithm>

GridNotice::GridNotice(TDBGrid& grid)
    : QWidget(grid.viewport()), grid_(&grid), description_(grid.accessibleDescription())
{
    setObjectName(QStringLiteral("GridNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(grid.viewport()->rect());
    grid.viewport()->installEventFilter(this);
    GridNoticeAccessible::install();
    grid.installEventFilter(this);
    show();
}

void GridNotice::announce()
{
    GridNoticeAccessible::announce(this);
}

void GridNotice::describeAlso(const QString& detail)
{
    detail_ = detail;
    describe();
}

void GridNotice::showLines(const QStringList& lines)
{
    setNews(lines, false);
}

void GridNotice::showCornerLines(const QStringList& lines)
{
    setNews(lines, true);
}

void GridNotice::clear()
{
    setNews({}, false);
}

void GridNotice::setNews(const QStringList& lines, bool corner)
{
    if (lines == lines_ && corner == corner_)
        return;
    lines_ = lines;
    corner_ = corner;
    detail_.clear();
    update();
    describe();
}

// A screen reader reads the news as the grid's description.
void GridNotice::describe()
{
    if (!grid_)
        return;
    QStringList parts = lines_;
    if (!detail_.isEmpty())
        parts.append(detail_);
    const QString news = parts.join(QLatin1Char('\n'));
    if (news.isEmpty())
        grid_->setAccessibleDescription(description_);
    else if (description_.isEmpty())
        grid_->setAccessibleDescription(news);
    else
        grid_->setAccessibleDescription(description_ + QLatin1Char('\n') + news);
}

QRect GridNotice::blockRect() const
{
    const int lineHeight = fontMetrics().height();
    return QRect(margin, margin, width() - 2 * margin, lineHeight * int(lines_.size()));
}

QRect GridNotice::cornerRect(int lines) const
{
    int advance = 0;
    for (qsizetype i = lines_.size() - lines; i < lines_.size(); ++i)
        advance = std::max(advance, fontMetrics().horizontalAdvance(lines_[i]));
    // A pixel more than the advance, which rounds down, so no line is cut.
    const QSize size(advance + 1, fontMetrics().height() * lines);
    return QRect(QPoint(width() - margin - size.width(), height() - margin - size.height()), size);
}

int GridNotice::linesThatFit() const
{
    return std::max(1, (height() - 2 * margin) / fontMetrics().height());
}

int GridNotice::shownLines(QRect* where) const
{
    if (lines_.isEmpty() || !grid_)
        return 0;
    const QRect cells = grid_->cellsRect().adjusted(-margin, -margin, margin, margin);
    const auto fits = [&](const QRect& text) { return rect().contains(text) && !text.intersects(cells); };
    if (!corner_) {
        *where = blockRect() & rect();
        return fits(*where) ? int(lines_.size()) : 0;
    }
    for (int lines = int(lines_.size()); lines > 0; --lines) {
        *where = cornerRect(lines);
        if (fits(*where))
            return lines;
    }
    return 0;
}

QRect GridNotice::shownRect() const
{
    QRect text;
    return shownLines(&text) > 0 ? text : QRect();
}

void GridNotice::paintEvent(QPaintEvent*)
{
    QRect text;
    const int shown = shownLines(&text);
    if (shown == 0)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int lineHeight = fontMetrics().height();
    const qsizetype first = lines_.size() - shown;
    for (int i = 0; i < shown && (i + 1) * lineHeight <= text.height(); ++i) {
        const QString& news = lines_[first + i];
        const QRect line(text.left(), text.top() + i * lineHeight, text.width(), lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         corner_ ? news : fontMetrics().elidedText(news, Qt::ElideRight, line.width()));
    }
}

// The viewport scrolls its children with its cells; the notice stays put.
void GridNotice::moveEvent(QMoveEvent*)
{
    if (pos() != QPoint(0, 0))
        move(0, 0);
    update();
}

int GridNotice::scrollOf(const QEvent* event) const
{
    if (corner_ || lines_.isEmpty() || !grid_ || grid_->model()->rowCount() != 0)
        return 0;
    if (event->type() == QEvent::Wheel) {
        const int steps = static_cast<const QWheelEvent*>(event)->angleDelta().y() / 120;
        return -steps * QApplication::wheelScrollLines();
    }
    if (event->type() != QEvent::KeyPress)
        return 0;
    const int page = std::max(1, linesThatFit() - 2);
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Down:
        return 1;
    case Qt::Key_Up:
        return -1;
    case Qt::Key_PageDown:
        return page;
    case Qt::Key_PageUp:
        return -page;
    case Qt::Key_End:
        return toEnd;
    case Qt::Key_Home:
        return toStart;
    default:
        return 0;
    }
}

bool GridNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        emit resized();
    }
    if (const int lines = scrollOf(event)) {
        emit scrollRequested(lines);
        return true;
    }
    return false;
}
