#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/testseam/testseam.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class PostgresStatementTest : public ::testing::Test {
protected:
    void SetUp() override { connection = connectToTestServer(); }

    // Every row of sql.
    engine::RowBatch rowsOf(const std::string& sql)
    {
        auto cursor = connection->prepare(sql)->open();
        engine::RowBatch batch(static_cast<int>(cursor->columns().size()));
        while (cursor->fetch(batch, 100))
            ;
        return batch;
    }

    std::unique_ptr<engine::Connection> connection;
};

struct ShapeCase {
    const char* name;
    const char* text;
    bool returnsRows;
    int parameterCount;
};

class PostgresStatementShape
    : public PostgresStatementTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PostgresStatementShape, IsKnownFromThePreparation)
{
    connection->prepare("CREATE TABLE IF NOT EXISTS shape (id int, name text)")->execute();
    const auto& c = GetParam();
    auto statement = connection->prepare(c.text);
    EXPECT_EQ(statement->returnsRows(), c.returnsRows);
    ASSERT_EQ(statement->parameterCount(), c.parameterCount);
    for (int i = 1; i <= c.parameterCount; ++i)
        EXPECT_EQ(statement->parameterName(i), "$" + std::to_string(i));
}

const ShapeCase shapeCases[] = {
    {"select", "SELECT id, name FROM shape", true, 0},
    {"selectWithPlaceholder", "SELECT name FROM shape WHERE id = ?", true, 1},
    {"values", "VALUES (1), (2)", true, 0},
    {"insert", "INSERT INTO shape VALUES (1, 'a')", false, 0},
    {"insertSelect", "INSERT INTO shape SELECT id, name FROM shape", false, 0},
    {"insertReturning", "INSERT INTO shape VALUES (?, ?) RETURNING id", true, 2},
    {"updateWithSubselect",
     "UPDATE shape SET name = 'b' WHERE id IN (SELECT id FROM shape)", false, 0},
    {"deleteReturning", "DELETE FROM shape RETURNING *", true, 0},
    {"show", "SHOW server_version", true, 0},
    {"createTable", "CREATE TABLE other (x int)", false, 0},
    {"placeholderInQuotesOnly", "SELECT '?' AS q", true, 0},
    {"onlyBlanksAndLineBreaks", " \r\n", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, PostgresStatementShape, ::testing::ValuesIn(shapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PrepareFailureCase {
    const char* name;
    const char* text;
    const char* message;
    std::optional<std::size_t> offset; // the byte of text where the server places it
    const char* sqlState;
};

class PostgresPrepareFailure
    : public PostgresStatementTest, public ::testing::WithParamInterface<PrepareFailureCase> {};

TEST_P(PostgresPrepareFailure, CarriesTheServersMessageAndPlace)
{
    const auto& c = GetParam();
    try {
        connection->prepare(c.text);
        ADD_FAILURE() << "prepared";
    } catch (const engine::Error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.statementOffset(), c.offset);
        EXPECT_EQ(e.sqlState(), c.sqlState);
    }
    EXPECT_TRUE(connection->isOpen());
}

const PrepareFailureCase prepareFailureCases[] = {
    {"syntaxError", "SELECT * FRM t", "syntax error at or near \"FRM\"", 9, "42601"},
    {"missingTable", "SELECT * FROM nosuch", "relation \"nosuch\" does not exist", 14, "42P01"},
    {"missingColumn", "SELECT nosuch FROM pg_class", "column \"nosuch\" does not exist", 7, "42703"},
    {"twoStatements", "SELECT 1; SELECT 2",
     "cannot insert multiple commands into a prepared statement", std::nullopt, "42601"},
    {"unterminatedString", "SELECT 'abc", "unterminated quoted string at or near \"'abc\"", 7,
     "42601"},
    // Positions count characters; the offset counts the bytes of the text given.
    {"afterMultibyteText", "SELECT '\xd0\xb5\xd0\xbb\xd0\xba\xd0\xb0' FRM t",
     "syntax error at or near \"t\"", 22, "42601"},
    // "?" became "$1" on its way to the server: the place is in the text as given.
    {"afterPlaceholders", "SELECT ?, ?, ? FRM t", "syntax error at or near \"t\"", 19, "42601"},
    {"atAPlaceholder", "SELECT 1 + ?  ?", "syntax error at or near \"$2\"", 14, "42601"},
    {"withDetailAndHint", "SELECT nosuch(1)",
     "function nosuch(integer) does not exist\nHINT: No function matches the given name and "
     "argument types. You might need to add explicit type casts.",
     7, "42883"},
};

INSTANTIATE_TEST_SUITE_P(Texts, PostgresPrepareFailure, ::testing::ValuesIn(prepareFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostgresStatementTest, FailureAtTheStartOfARunCarriesTheServersMessage)
{
    auto statement = connection->prepare("SELECT 1 / (random() * 0)::int");
    EXPECT_EQ(failureOf([&] { statement->execute(); }), "division by zero");
    EXPECT_EQ(failureOf([&] { statement->open(); }), "division by zero");
    EXPECT_EQ(rowsOf("SELECT 7").value(0, 0).integer, 7) << "the connection goes on after a failure";
}

TEST_F(PostgresStatementTest, FailureInTheMiddleOfAResultComesAfterTheRowsBeforeIt)
{
    auto cursor = connection->prepare("SELECT 1 / (g - 3) FROM generate_series(1, 5) g")->open();
    engine::RowBatch batch(1);
    EXPECT_TRUE(cursor->fetch(batch, 1));
    EXPECT_TRUE(cursor->fetch(batch, 1));
    EXPECT_EQ(failureOf([&] { cursor->fetch(batch, 1); }), "division by zero");
    EXPECT_TRUE(cursor->atEnd());
    ASSERT_EQ(batch.rowCount(), 2u);
    EXPECT_EQ(batch.value(1, 0).integer, -1);
    EXPECT_EQ(rowsOf("SELECT 7").value(0, 0).integer, 7) << "the connection goes on after a failure";
}

TEST_F(PostgresStatementTest, ExecuteRunsOnceAndKeepsTheChange)
{
    connection->prepare("CREATE TABLE counted (n int)")->execute();
    auto insert = connection->prepare("INSERT INTO counted VALUES (1), (2) RETURNING n");
    insert->execute();
    EXPECT_EQ(rowsOf("SELECT count(*) FROM counted").value(0, 0).integer, 2);
}

TEST_F(PostgresStatementTest, ValuesArriveAsNumbersTextOrNull)
{
    const engine::RowBatch row = rowsOf(
        "SELECT 1::int2, 2::int4, -9000000000::int8, 1.5::float8, 'x y'::text, NULL::int, "
        "12.50::numeric, true, 'Infinity'::float4, '\xc3\xa9'::varchar, 42::oid, "
        "-123456789012345678901234567890.000000000001::numeric, 'NaN'::numeric, 12.5::money, "
        "NULL::numeric");
    ASSERT_EQ(row.rowCount(), 1u);
    // The server spells money in its own lc_monetary.
    const std::string money = PgServerEnvironment::server().queryValue("SELECT 12.5::money::text");
    const struct {
        engine::ValueType type;
        std::int64_t integer;
        double real;
        const char* text;
    } expected[] = {
        {engine::ValueType::Integer, 1, 0, ""},
        {engine::ValueType::Integer, 2, 0, ""},
        {engine::ValueType::Integer, -9000000000, 0, ""},
        {engine::ValueType::Real, 0, 1.5, ""},
        {engine::ValueType::Text, 0, 0, "x y"},
        {engine::ValueType::Null, 0, 0, ""},
        {engine::ValueType::Decimal, 0, 0, "12.50"},
        {engine::ValueType::Text, 0, 0, "t"},
        {engine::ValueType::Real, 0, std::numeric_limits<double>::infinity(), ""},
        {engine::ValueType::Text, 0, 0, "\xc3\xa9"},
        {engine::ValueType::Integer, 42, 0, ""},
        {engine::ValueType::Decimal, 0, 0, "-123456789012345678901234567890.000000000001"},
        {engine::ValueType::Decimal, 0, 0, "NaN"},
        {engine::ValueType::Decimal, 0, 0, money.c_str()},
        {engine::ValueType::Null, 0, 0, ""},
    };
    ASSERT_EQ(row.columnCount(), static_cast<int>(std::size(expected)));
    for (int column = 0; column < row.columnCount(); ++column) {
        const engine::Value value = row.value(0, column);
        const auto& want = expected[column];
        ASSERT_EQ(value.type, want.type) << "column " << column;
        if (want.type == engine::ValueType::Integer) {
            EXPECT_EQ(value.integer, want.integer) << "column " << column;
        } else if (want.type == engine::ValueType::Real) {
            EXPECT_EQ(value.real, want.real) << "column " << column;
        } else if (want.type == engine::ValueType::Text || want.type == engine::ValueType::Decimal) {
            EXPECT_EQ(value.bytes, want.text) << "column " << column;
        }
    }
}

struct ByteaCase {
    const char* name;
    const char* output; // the session's bytea_output
    const char* literal;
    std::string bytes;
};

class PostgresBytea : public PostgresStatementTest, public ::testing::WithParamInterface<ByteaCase> {};

TEST_P(PostgresBytea, ArrivesAsItsBytes)
{
    const ByteaCase& c = GetParam();
    connection->prepare(std::string("SET bytea_output = ") + c.output)->execute();
    const engine::RowBatch row = rowsOf(std::string("SELECT ") + c.literal + "::bytea");
    ASSERT_EQ(row.rowCount(), 1u);
    EXPECT_EQ(row.value(0, 0).type, engine::ValueType::Blob);
    EXPECT_EQ(row.value(0, 0).bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Values, PostgresBytea, ::testing::Values(
    ByteaCase{"HexBytes", "hex", "'\\x00ff41'", std::string("\0\xff" "A", 3)},
    ByteaCase{"EscapedBytes", "escape", "'\\x00ff415c'", std::string("\0\xff" "A\\", 4)},
    ByteaCase{"Empty", "hex", "''", std::string()},
    ByteaCase{"EscapedBytesThatLookLikeHex", "escape", "decode('5c783431', 'hex')", std::string("\\x41")},
    ByteaCase{"LargeValue", "hex", "decode(repeat('ab', 100000), 'hex')", std::string(100000, '\xab')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostgresStatementTest, EachRunIsCountedOnceAndPreparingIsNot)
{
    auto first = connection->prepare("SELECT 1");
    auto second = connection->prepare("SELECT 2");
    const std::uint64_t before = engine::testseam::executionCount();
    first->execute();
    EXPECT_EQ(engine::testseam::executionCount(), before + 1) << "prepared again first, counted once";
    second->open()->close();
    EXPECT_EQ(engine::testseam::executionCount(), before + 2);
    connection->prepare("SELECT 3");
    EXPECT_EQ(engine::testseam::executionCount(), before + 2);
}

TEST_F(PostgresStatementTest, ColumnsAreNamedInOrder)
{
    auto cursor = connection->prepare("SELECT 1 AS b, 2 AS a, 3 AS \"Mixed Case\"")->open();
    ASSERT_EQ(cursor->columns().size(), 3u);
    EXPECT_EQ(cursor->columns()[0].name, "b");
    EXPECT_EQ(cursor->columns()[1].name, "a");
    EXPECT_EQ(cursor->columns()[2].name, "Mixed Case");
}

TEST_F(PostgresStatementTest, StatementRunsItsOwnTextAfterAnotherWasPrepared)
{
    auto first = connection->prepare("SELECT 'first'");
    auto second = connection->prepare("SELECT 'second'");
    auto cursor = first->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 10);
    ASSERT_EQ(batch.rowCount(), 1u);
    EXPECT_EQ(batch.value(0, 0).bytes, "first");
}

TEST_F(PostgresStatementTest, RowsHaveTheShapeOfTheTableWhenTheyRun)
{
    connection->prepare("CREATE TABLE reshaped (a int)")->execute();
    connection->prepare("INSERT INTO reshaped VALUES (1)")->execute();
    auto statement = connection->prepare("SELECT * FROM reshaped");
    connection->prepare("ALTER TABLE reshaped ADD COLUMN b text DEFAULT 'new'")->execute();
    auto cursor = statement->open();
    ASSERT_EQ(cursor->columns().size(), 2u);
    EXPECT_EQ(cursor->columns()[1].name, "b");
    engine::RowBatch batch(2);
    cursor->fetch(batch, 10);
    ASSERT_EQ(batch.rowCount(), 1u);
    EXPECT_EQ(batch.value(0, 1).bytes, "new");
}

TEST_F(PostgresStatementTest, OpenOfAStatementWithoutRowsRunsItAndEnds)
{
    connection->prepare("CREATE TABLE opened (n int)")->execute();
    auto cursor = connection->prepare("INSERT INTO opened VALUES (5)")->open();
    EXPECT_TRUE(cursor->columns().empty());
    engine::RowBatch batch(0);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(rowsOf("SELECT n FROM opened").value(0, 0).integer, 5);
}

TEST_F(PostgresStatementTest, PrepareOnAClosedConnectionFails)
{
    connection->close();
    EXPECT_EQ(failureOf([&] { connection->prepare("SELECT 1"); }),
              "the connection to the PostgreSQL server is closed");
}

} // namespace
