#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// The sample database's script builds a consistent database that the engine opens.
TEST(ShopExample, ScriptBuildsARelatedDatabase)
{
    const char* source = std::getenv("TARNWICK_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "CTest sets TARNWICK_SOURCE_DIR";
    std::ifstream script(std::string(source) + "/examples/shop/shop.sql");
    ASSERT_TRUE(script) << "examples/shop/shop.sql is missing";
    std::stringstream sql;
    sql << script.rdbuf();

    TempDir dir;
    makeDatabase(dir.path() / "shop.db", sql.str());
    auto c = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM customers"), "120");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM products"), "40");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM orders"), "300");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_items"), "750");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM order_totals"), "300");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'first_names'"), "0")
        << "helper tables stay out of the database";
}
