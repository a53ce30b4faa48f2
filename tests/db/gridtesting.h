#pragma once

// A grid on a query of its own in a shown window, between two edits that
// the focus can move to.

#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"

#include "querytesting.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace testing_query {

// A window holding the grid with an edit before and after it; the table t
// holds 25,000 rows (id, 'row ' || id).
class GridTest : public ::testing::Test {
protected:
    GridTest()
    {
        source.setDataSet(&data.query);
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        grid = new TDBGrid(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        grid->setDataSource(&source);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
    }

    QueryOnFolder data{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                       "INSERT INTO t SELECT i, 'row ' || i FROM n;"};
    TDataSource source;
    QWidget window;
    QLineEdit* before;
    TDBGrid* grid;
    QLineEdit* after;
};

} // namespace testing_query
