#pragma once

#include <QAccessibleWidget>

class GridNotice;

// What assistive technology is told of the grid's news: a notification
// named with the news' lines. A notification that shows anew is spoken by
// screen readers wherever the focus is, which a description is not.
class GridNoticeAccessible : public QAccessibleWidget {
public:
    explicit GridNoticeAccessible(GridNotice* notice);

    // Makes every grid notice answer with a GridNoticeAccessible; once per process.
    static void install();
    // Shows the notification anew, so that its news is spoken.
    static void announce(GridNotice* notice);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

private:
    GridNotice* notice() const;
};
