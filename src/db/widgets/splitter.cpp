#include "db/widgets/splitter.h"

#include "db/widgets/panel.h"
#include "db/widgets/splitteraccessible.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// The hatched line that shows where a dragged splitter would go.
class SplitLine : public QWidget {
public:
    explicit SplitLine(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("splitLine"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

TSplitter::TSplitter(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setSide(side_);
    SplitterAccessible::install();
}

TSplitter::~TSplitter()
{
    delete line_;
}

void TSplitter::setSide(Side side)
{
    side_ = side;
    setCursor(vertical() ? Qt::SplitVCursor : Qt::SplitHCursor);
}

QWidget* TSplitter::neighbour(int offset) const
{
    const QLayout* layout = parentWidget() ? parentWidget()->layout() : nullptr;
    if (!layout)
        return nullptr;
    const int index = layout->indexOf(this);
    if (index < 0)
        return nullptr;
    QLayoutItem* item = layout->itemAt(index + offset);
    return item ? item->widget() : nullptr;
}

TPanel* TSplitter::pane() const
{
    return qobject_cast<TPanel*>(neighbour(-sign()));
}

QWidget* TSplitter::oppositePane() const
{
    return neighbour(sign());
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    const TPanel* resized = pane();
    if (event->button() != Qt::LeftButton || dragging() || !resized)
        return QWidget::mousePressEvent(event);
    pressPos_ = along(event->position().toPoint());
    startSize_ = extent(*resized);
    const QWidget* opposite = oppositePane();
    maxSize_ = opposite ? startSize_ + extent(*opposite) - minSize : INT_MAX;
    line_ = new SplitLine(window());
    moveLine(startSize_);
    line_->show();
    line_->raise();
    qApp->installEventFilter(this);
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging())
        return QWidget::mouseMoveEvent(event);
    moveLine(splitSize(event->position().toPoint()));
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging() || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const int size = splitSize(event->position().toPoint());
    endDrag();
    resizePane(size);
}

int TSplitter::paneSize() const
{
    const TPanel* resized = pane();
    return resized ? extent(*resized) : 0;
}

int TSplitter::largestPaneSize() const
{
    const QWidget* opposite = oppositePane();
    return opposite ? paneSize() + extent(*opposite) - minSize : paneSize();
}

void TSplitter::resizePane(int size)
{
    TPanel* resized = pane();
    if (!resized)
        return;
    const int before = paneSize();
    size = std::min(size, std::max(largestPaneSize(), before));
    if (size <= minSize)
        size = 0;
    QSize preferred = resized->preferredSize();
    if (vertical())
        preferred.setHeight(std::max(size, resized->minimumHeight()));
    else
        preferred.setWidth(std::max(size, resized->minimumWidth()));
    resized->setPreferredSize(preferred);
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->activate();
    if (paneSize() != before)
        SplitterAccessible::valueChanged(this);
}

void TSplitter::takeKeyboardFocus(QWidget* returnTo)
{
    focusBefore_ = returnTo;
    setFocus(Qt::ShortcutFocusReason);
}

int TSplitter::keyShift(const QKeyEvent& event) const
{
    const int step = event.modifiers() & Qt::ShiftModifier ? 1 : keyStep;
    switch (event.key()) {
    case Qt::Key_Up:
        return vertical() ? -step : 0;
    case Qt::Key_Down:
        return vertical() ? step : 0;
    case Qt::Key_Left:
        return vertical() ? 0 : -step;
    case Qt::Key_Right:
        return vertical() ? 0 : step;
    default:
        return 0;
    }
}

void TSplitter::keyPressEvent(QKeyEvent* event)
{
    if (const int shift = keyShift(*event)) {
        const int size = paneSize();
        // Out of a collapsed pane the first step opens it past the collapse size.
        const int wanted = size + sign() * shift;
        resizePane(size == 0 && wanted > 0 ? minSize + 1 : wanted);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (focusBefore_)
            focusBefore_->setFocus(Qt::OtherFocusReason);
        else
            focusNextChild();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSplitter::focusInEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::ShortcutFocusReason)
        focusBefore_ = nullptr;
    update();
    QWidget::focusInEvent(event);
}

void TSplitter::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// With the focus the splitter is drawn in the palette's highlight, so that
// it shows where the arrows act.
void TSplitter::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endDrag();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TSplitter::splitSize(const QPoint& pos) const
{
    const int size = std::min(startSize_ + sign() * (along(pos) - pressPos_), maxSize_);
    return size <= minSize ? 0 : size;
}

// Places the line where this splitter would stand with the pane at size.
void TSplitter::moveLine(int size)
{
    const int shift = sign() * (size - startSize_);
    const QPoint topLeft = mapTo(window(), vertical() ? QPoint(0, shift) : QPoint(shift, 0));
    line_->setGeometry(QRect(topLeft, this->size()));
}

void TSplitter::endDrag()
{
    qApp->removeEventFilter(this);
    delete line_;
}
