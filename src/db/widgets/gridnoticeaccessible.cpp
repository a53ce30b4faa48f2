/*
 * Presents a grid notice to screen readers as a notification named by its lines. Once install()
 * has registered the class, Qt's accessibility layer asks text() and state() for the notice's
 * current lines, so nothing is cached here. announce() sends the events that make a reader look
 * again, and has to be called after the lines are set.
 */
#include "db/widgets/gridnoticeaccessible.h"

#include "db/widgets/accessiblefactory.h"
#include "db/widgets/gridnotice.h"

GridNoticeAccessible::GridNoticeAccessible(GridNotice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

void GridNoticeAccessible::install()
{
    installAccessible<GridNotice, GridNoticeAccessible>();
}

void GridNoticeAccessible::announce(GridNotice* notice)
{
    // Without an active accessibility client, or with no lines to name the notification, no event
    // is sent.
    if (!QAccessible::isActive() || notice->lines().isEmpty())
        return;
    QAccessibleEvent named(notice, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent hidden(notice, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

GridNotice* GridNoticeAccessible::notice() const
{
    // The cast holds because the constructor takes nothing but a GridNotice.
    return static_cast<GridNotice*>(widget());
}

QString GridNoticeAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return notice()->lines().join(QLatin1Char('\n'));
    return QAccessibleWidget::text(t);
}

// The notice covers the viewport without drawing there; it is shown
// whenever it has news, whether or not cells hide the text.
QAccessible::State GridNoticeAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = notice()->lines().isEmpty();
    state.focusable = false;
    return state;
}
