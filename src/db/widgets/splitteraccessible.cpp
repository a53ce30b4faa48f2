#include "db/widgets/splitteraccessible.h"

#include "db/widgets/accessiblefactory.h"
#include "db/widgets/splitter.h"

SplitterAccessible::SplitterAccessible(TSplitter* splitter) : QAccessibleWidget(splitter, QAccessible::Splitter) {}

void SplitterAccessible::install()
{
    installAccessible<TSplitter, SplitterAccessible>();
}

void SplitterAccessible::valueChanged(TSplitter* splitter)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(splitter, splitter->paneSize());
    QAccessible::updateAccessibility(&event);
}

TSplitter* SplitterAccessible::splitter() const
{
    return static_cast<TSplitter*>(widget());
}

void* SplitterAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant SplitterAccessible::currentValue() const
{
    return splitter()->paneSize();
}

void SplitterAccessible::setCurrentValue(const QVariant& value)
{
    splitter()->resizePane(value.toInt());
}

QVariant SplitterAccessible::maximumValue() const
{
    return splitter()->largestPaneSize();
}

QVariant SplitterAccessible::minimumValue() const
{
    return 0;
}

QVariant SplitterAccessible::minimumStepSize() const
{
    return 1;
}
