#include "engine/results/resultcache.h"
#include "db/connection/resultdrain.h"

#include "querytesting.h"

#include "engine/connection.h"
#include "engine/statement.h"

#include <QTest>

using namespace testing_query;

namespace {

// The background reading stops where the spill file reaches its budget, so
// a result without end never fills the disk; reading on demand goes on past it.
TEST(ResultDrain, StopsAtTheSpillBudgetAndReadsOnWhenAsked)
{
    QueryOnFolder data{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                       "INSERT INTO t SELECT i, 'row ' || i FROM n;"};
    TDatabase& database = data.database;
    database.open();
    const std::unique_ptr<engine::Statement> statement = database.runOnConnection(
        [&] { return database.connection().prepare("SELECT * FROM t ORDER BY id"); }, nullptr);
    const std::unique_ptr<ResultCache> cache = database.runOnConnection(
        [&] { return std::make_unique<ResultCache>(statement->open(), 1u << 20, 2u << 20); }, nullptr);

    ResultDrain drain(database, *cache, TDatabase::inEngineWords);
    int arrivals = 0;
    QObject::connect(&drain, &ResultDrain::rowsArrived, [&] { ++arrivals; });
    drain.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drain.running(); }, 30000));
    EXPECT_TRUE(cache->spillFull());
    EXPECT_FALSE(cache->atEnd());
    EXPECT_GT(arrivals, 0);
    const std::size_t rows = cache->rowCount();

    drain.readMore(5000);
    EXPECT_EQ(cache->rowCount(), rows + 5000);
    drain.readToEnd();
    EXPECT_TRUE(cache->atEnd());
    ASSERT_EQ(cache->rowCount(), 200000u);
    EXPECT_EQ(cache->value(199999, 1).bytes, "row 200000");
    EXPECT_TRUE(drain.failure().isEmpty());
}

} // namespace
