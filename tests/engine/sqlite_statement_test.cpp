#include "engine/sqlite/sqlitedriver.h"
#include "engine/testseam/testseam.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using engine::Connection;
using engine::RowBatch;
using engine::ValueType;

namespace {

// A directory with one database, shop.db, opened as main.
class SqliteStatement : public testing::Test {
protected:
    void SetUp() override
    {
        makeDatabase(dir.path() / "shop.db",
                     "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL, pic BLOB);"
                     "INSERT INTO items VALUES (1, 'tea', 2.5, x'00ff'), (2, 'cake', NULL, NULL);");
        connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    }

    std::string prepareError(const std::string& text)
    {
        return engineError([&] { connection->prepare(text); });
    }

    TempDir dir;
    std::unique_ptr<Connection> connection;
};

} // namespace

// --- what one text may hold --------------------------------------------------

struct TextCase {
    const char* name;
    const char* text;
    const char* error; // "" when the text prepares
};

class SqliteStatementText : public SqliteStatement,
                            public testing::WithParamInterface<TextCase> {};

TEST_P(SqliteStatementText, PreparesOnlyOneStatement)
{
    EXPECT_EQ(prepareError(GetParam().text), GetParam().error);
}

constexpr const char* twoStatements =
    "the text holds more than one statement; run them one at a time";
constexpr const char* noStatement = "the text holds no SQL statement";

INSTANTIATE_TEST_SUITE_P(
    Texts, SqliteStatementText,
    testing::Values(
        TextCase{"One", "SELECT * FROM items", ""},
        TextCase{"LinesEndedAsTheProgramSendsThem", "SELECT *\r\nFROM items\r\n", ""},
        TextCase{"TrailingSemicolonsAndComments",
                 "SELECT 1; ;  -- done\r\n/* really */ ;\r\n", ""},
        TextCase{"LeadingSemicolon", "; SELECT 1", ""},
        TextCase{"UnterminatedTrailingComment", "SELECT 1; /* open", ""},
        TextCase{"SelectInAStringIsStillOne", "SELECT 'a; SELECT b'", ""},
        TextCase{"TwoSelects", "SELECT 1; SELECT 2", twoStatements},
        TextCase{"SecondOnItsOwnLine", "UPDATE items SET price = 0;\r\nDELETE FROM items\r\n",
                 twoStatements},
        TextCase{"SecondIsBroken", "SELECT 1; SELEC 2", twoStatements},
        TextCase{"SecondNeedsTheFirst", "CREATE TABLE n(a); INSERT INTO n VALUES (1)",
                 twoStatements},
        TextCase{"Empty", "", noStatement},
        TextCase{"OnlyBlanksAndLineBreaks", "  \r\n\t\r\n", noStatement},
        TextCase{"OnlyComments", "-- nothing\r\n/* at all */", noStatement},
        TextCase{"OnlySemicolons", ";;", noStatement},
        TextCase{"SyntaxError", "SELEC * FROM items",
                 "cannot prepare the statement: near \"SELEC\": syntax error"},
        TextCase{"MissingTable", "SELECT * FROM missing",
                 "cannot prepare the statement: no such table: missing"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(SqliteStatement, NulInsideTheTextIsRefusedNotCut)
{
    const std::string text("SELECT 1\0; DROP TABLE items", 27);
    EXPECT_EQ(prepareError(text),
              "the statement text holds a NUL character (at byte 8); remove it");
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM items"), "2");
}

// --- where SQLite places a fault ------------------------------------------------

struct OffsetCase {
    const char* name;
    const char* text;
    std::optional<std::size_t> offset; // the byte of text SQLite names, if any
};

class SqliteFaultOffset : public SqliteStatement, public testing::WithParamInterface<OffsetCase> {};

TEST_P(SqliteFaultOffset, IsTheByteOfTheTextGiven)
{
    try {
        connection->prepare(GetParam().text);
        ADD_FAILURE() << "prepared";
    } catch (const engine::Error& e) {
        EXPECT_EQ(e.statementOffset(), GetParam().offset) << e.what();
        EXPECT_EQ(e.sqlState(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SqliteFaultOffset,
    testing::Values(OffsetCase{"SyntaxError", "SELECT * FRM items", 9},
                    OffsetCase{"AfterLeadingBlanksAndComment", "  -- note\r\nSELECT ,", 18},
                    OffsetCase{"AfterMultibyteText", "SELECT '\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0' ,, 1", 19},
                    OffsetCase{"NoPlaceForAMissingTable", "SELECT * FROM nosuch", std::nullopt}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

TEST_F(SqliteStatement, SecondStatementOfATextNeverRuns)
{
    EXPECT_EQ(prepareError("SELECT 1; DELETE FROM items"), twoStatements);
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM items"), "2");
}

// --- whether a statement yields rows ----------------------------------------

struct ShapeCase {
    const char* name;
    const char* text;
    bool returnsRows;
    int parameters;
    const char* firstParameter = ""; // the engine's name of the first one
};

class SqliteStatementShape : public SqliteStatement,
                             public testing::WithParamInterface<ShapeCase> {};

TEST_P(SqliteStatementShape, IsKnownFromThePreparation)
{
    auto statement = connection->prepare(GetParam().text);
    EXPECT_EQ(statement->returnsRows(), GetParam().returnsRows);
    ASSERT_EQ(statement->parameterCount(), GetParam().parameters);
    if (GetParam().parameters > 0) {
        EXPECT_EQ(statement->parameterName(1), GetParam().firstParameter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SqliteStatementShape,
    testing::Values(ShapeCase{"Select", "SELECT * FROM items", true, 0},
                    ShapeCase{"Values", "VALUES (1), (2)", true, 0},
                    ShapeCase{"Pragma", "PRAGMA table_info(items)", true, 0},
                    ShapeCase{"Explain", "EXPLAIN SELECT 1", true, 0},
                    ShapeCase{"InsertReturning", "INSERT INTO items(name) VALUES ('x') RETURNING id",
                              true, 0},
                    ShapeCase{"Insert", "INSERT INTO items(name) VALUES (?)", false, 1, "?1"},
                    ShapeCase{"NumberedParameters", "UPDATE items SET name = ?2, price = ?1", false, 2, "?1"},
                    ShapeCase{"AtName", "UPDATE items SET name = @who, price = ?", false, 2, "@who"},
                    ShapeCase{"DollarName", "UPDATE items SET name = $who", false, 1, "$who"},
                    ShapeCase{"ColonName", "SELECT 'e' || :w", true, 1, ":w"},
                    ShapeCase{"InsertSelect", "INSERT INTO items(name) SELECT name FROM items",
                              false, 0},
                    ShapeCase{"UpdateWithSubselect",
                              "UPDATE items SET price = (SELECT max(price) FROM items) WHERE id = ?",
                              false, 1, "?1"},
                    ShapeCase{"Create", "CREATE TABLE other(a)", false, 0},
                    ShapeCase{"PragmaSetting", "PRAGMA foreign_keys = ON", false, 0}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// --- running ----------------------------------------------------------------

TEST_F(SqliteStatement, ValuesComeInTheirOwnTypes)
{
    auto cursor = connection->prepare("SELECT id, name, price, pic FROM items ORDER BY id")->open();
    ASSERT_EQ(cursor->columns().size(), 4u);
    EXPECT_EQ(cursor->columns()[1].name, "name");
    RowBatch batch(4);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    ASSERT_EQ(batch.rowCount(), 2u);
    EXPECT_EQ(batch.value(0, 0).type, ValueType::Integer);
    EXPECT_EQ(batch.value(0, 0).integer, 1);
    EXPECT_EQ(batch.value(0, 1).type, ValueType::Text);
    EXPECT_EQ(batch.value(0, 1).bytes, "tea");
    EXPECT_EQ(batch.value(0, 2).type, ValueType::Real);
    EXPECT_EQ(batch.value(0, 2).real, 2.5);
    EXPECT_EQ(batch.value(0, 3).type, ValueType::Blob);
    EXPECT_EQ(batch.value(0, 3).bytes, std::string("\0\xff", 2));
    EXPECT_EQ(batch.value(1, 2).type, ValueType::Null);
    EXPECT_EQ(batch.value(1, 3).type, ValueType::Null);
    EXPECT_TRUE(cursor->atEnd());
}

TEST_F(SqliteStatement, ExecuteRunsOnceAndDiscardsRows)
{
    connection->prepare("INSERT INTO items(name) VALUES ('x') RETURNING id")->execute();
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM items"), "3");
    connection->prepare("UPDATE items SET price = 1")->execute();
    EXPECT_EQ(scalar(*connection, "SELECT sum(price) FROM items"), "3");
}

TEST_F(SqliteStatement, RunFailureCarriesSqlitesText)
{
    auto statement = connection->prepare("INSERT INTO items(id) VALUES (1)");
    EXPECT_EQ(engineError([&] { statement->execute(); }),
              "cannot run the statement: UNIQUE constraint failed: items.id");
}

TEST_F(SqliteStatement, OpeningAStatementWithoutRowsRunsItOnce)
{
    auto cursor = connection->prepare("INSERT INTO items(name) SELECT name FROM items")->open();
    EXPECT_TRUE(cursor->columns().empty());
    EXPECT_TRUE(cursor->atEnd());
    RowBatch batch(0);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM items"), "4");
}

TEST_F(SqliteStatement, EmptyResultIsAtEndAtOnce)
{
    auto cursor = connection->prepare("SELECT * FROM items WHERE id < 0")->open();
    EXPECT_EQ(cursor->columns().size(), 4u);
    EXPECT_TRUE(cursor->atEnd());
    RowBatch batch(4);
    EXPECT_FALSE(cursor->fetch(batch, 5));
    EXPECT_TRUE(batch.empty());
}

TEST_F(SqliteStatement, LargeResultIsReadInBatches)
{
    connection->prepare("CREATE TABLE big(n INTEGER, s TEXT, r REAL)")->execute();
    connection->prepare("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c "
                        "WHERE i < 99999) INSERT INTO big SELECT i, 'row ' || i, i / 4.0 FROM c")
        ->execute();
    auto cursor = connection->prepare("SELECT n, s, r FROM big ORDER BY n")->open();
    std::size_t rows = 0;
    std::size_t batches = 0;
    bool more = true;
    while (more) {
        RowBatch batch(3);
        more = cursor->fetch(batch, 4096);
        ASSERT_LE(batch.rowCount(), 4096u);
        for (std::size_t r = 0; r < batch.rowCount(); ++r) {
            const auto n = static_cast<std::int64_t>(rows + r);
            ASSERT_EQ(batch.value(r, 0).integer, n);
            if (n % 9973 == 0) {
                EXPECT_EQ(batch.value(r, 1).bytes, "row " + std::to_string(n));
                EXPECT_EQ(batch.value(r, 2).real, n / 4.0);
            }
        }
        rows += batch.rowCount();
        ++batches;
    }
    EXPECT_EQ(rows, 100000u);
    EXPECT_EQ(batches, 25u); // 24 full batches and one of 1696 rows
    EXPECT_TRUE(cursor->atEnd());
}

TEST_F(SqliteStatement, FetchOfNoRowsReadsNothing)
{
    auto cursor = connection->prepare("SELECT id FROM items ORDER BY id")->open();
    RowBatch batch(1);
    EXPECT_TRUE(cursor->fetch(batch, 0));
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(cursor->fetch(batch, 1));
    EXPECT_TRUE(cursor->fetch(batch, 1));
    EXPECT_FALSE(cursor->fetch(batch, 1));
    ASSERT_EQ(batch.rowCount(), 2u);
    EXPECT_EQ(batch.value(1, 0).integer, 2);
}

TEST_F(SqliteStatement, BatchOfTheWrongWidthIsRefused)
{
    auto cursor = connection->prepare("SELECT id, name FROM items")->open();
    RowBatch batch(3);
    EXPECT_EQ(engineError([&] { cursor->fetch(batch, 1); }),
              "a batch of 3 columns cannot take a result of 2");
}

TEST_F(SqliteStatement, EachRunCountsOnce)
{
    auto insert = connection->prepare("INSERT INTO items(name) VALUES ('n')");
    auto select = connection->prepare("SELECT * FROM items");
    const auto before = engine::testseam::executionCount();
    insert->execute();
    EXPECT_EQ(engine::testseam::executionCount(), before + 1);
    auto cursor = select->open();
    RowBatch batch(4);
    cursor->fetch(batch, 100);
    EXPECT_EQ(engine::testseam::executionCount(), before + 2) << "fetching is not another run";
    connection->prepare("SELECT 1");
    EXPECT_EQ(engine::testseam::executionCount(), before + 2) << "preparing is not a run";
    EXPECT_THROW(connection->prepare("INSERT INTO items(id) VALUES (1)")->execute(),
                 engine::Error);
    EXPECT_EQ(engine::testseam::executionCount(), before + 3) << "a failed run is still a run";
}

TEST_F(SqliteStatement, ExtensionLoadingIsOff)
{
    EXPECT_EQ(engineError([&] {
                  connection->prepare("SELECT load_extension('/nonexistent/ext')")->open();
              }),
              "cannot run the statement: not authorized");
}

// --- lifetimes ----------------------------------------------------------------

TEST_F(SqliteStatement, CloseEndsEveryCursorAndStatement)
{
    auto statement = connection->prepare("SELECT id FROM items ORDER BY id");
    auto cursor = statement->open();
    RowBatch batch(1);
    ASSERT_TRUE(cursor->fetch(batch, 1));

    connection->close();
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_TRUE(cursor->atEnd());
    EXPECT_EQ(batch.rowCount(), 1u);
    cursor->close();
    cursor->close();
    const std::string closed = "the connection to database 'DATA1' is closed";
    EXPECT_EQ(engineError([&] { statement->open(); }), closed);
    EXPECT_EQ(engineError([&] { statement->execute(); }), closed);
    EXPECT_EQ(engineError([&] { connection->prepare("SELECT 1"); }), closed);
    connection->close();
}

TEST_F(SqliteStatement, CursorsAndStatementsOutliveTheirConnection)
{
    auto statement = connection->prepare("SELECT id FROM items");
    auto cursor = statement->open();
    connection.reset();
    RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_THROW(statement->execute(), engine::Error);
}

TEST_F(SqliteStatement, CursorOutlivesItsStatement)
{
    auto cursor = connection->prepare("SELECT id FROM items ORDER BY id")->open();
    RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    ASSERT_EQ(batch.rowCount(), 2u);
    EXPECT_EQ(batch.value(1, 0).integer, 2);
}

TEST_F(SqliteStatement, ReopeningWhileACursorReadsGivesTwoIndependentResults)
{
    auto statement = connection->prepare("SELECT id FROM items ORDER BY id");
    auto first = statement->open();
    RowBatch a(1);
    ASSERT_TRUE(first->fetch(a, 1));
    auto second = statement->open();
    RowBatch b(1);
    EXPECT_FALSE(second->fetch(b, 10));
    EXPECT_FALSE(first->fetch(a, 10));
    ASSERT_EQ(a.rowCount(), 2u);
    ASSERT_EQ(b.rowCount(), 2u);
    EXPECT_EQ(a.value(1, 0).integer, 2);
    EXPECT_EQ(b.value(0, 0).integer, 1);
    // Once both have ended the statement runs again.
    RowBatch c(1);
    EXPECT_FALSE(statement->open()->fetch(c, 10));
    EXPECT_EQ(c.rowCount(), 2u);
}

TEST_F(SqliteStatement, ClosedCursorReleasesItsReadSoWritersProceed)
{
    auto cursor = connection->prepare("SELECT id FROM items")->open();
    cursor->close();
    RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    // Another connection can write at once: the cursor holds no read lock.
    auto other = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    other->prepare("DELETE FROM items")->execute();
    EXPECT_EQ(scalar(*other, "SELECT count(*) FROM items"), "0");
}
