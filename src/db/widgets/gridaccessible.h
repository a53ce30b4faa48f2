#pragma once

#include <QAccessibleWidget>

class GridView;

// What assistive technology is told of a grid view: a table, with the
// grid's accessible name and description. Its cells are not offered one by
// one.
class GridAccessible : public QAccessibleWidget {
public:
    explicit GridAccessible(GridView* view);

    // Makes every grid view answer with a GridAccessible; once per process.
    static void install();
};
