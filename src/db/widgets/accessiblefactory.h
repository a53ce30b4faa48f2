#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

// An accessibility factory that answers for every Widget (and every class
// derived from it) with a new Interface made from the widget.
template <typename Widget, typename Interface>
QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    if (auto* widget = qobject_cast<Widget*>(object))
        return new Interface(widget);
    return nullptr;
}

// Installs that factory; once per process, however often it is called.
template <typename Widget, typename Interface>
void installAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(&makeAccessible<Widget, Interface>);
        return true;
    }();
    (void)installed;
}
