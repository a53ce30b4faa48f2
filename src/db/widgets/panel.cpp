#include "db/widgets/panel.h"

#include <QAccessibleWidget>

namespace {

// A pane groups controls; told as a frame, a screen reader would take it for
// a window of its own and ignore the focus of the controls inside it.
QAccessibleInterface* accessiblePanel(const QString&, QObject* object)
{
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new QAccessibleWidget(panel, QAccessible::Grouping);
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    static const bool accessible = [] {
        QAccessible::installFactory(&accessiblePanel);
        return true;
    }();
    (void)accessible;
}

void TPanel::setPreferredSize(const QSize& size)
{
    preferredSize_ = size;
    updateGeometry();
}
