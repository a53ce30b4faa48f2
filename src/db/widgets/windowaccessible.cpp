#include "db/widgets/windowaccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace windowaccessible {

namespace {

QAccessibleInterface* accessibleWindow(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || widget->metaObject()->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleWindow);
        return true;
    }();
    (void)installed;
}

} // namespace windowaccessible
