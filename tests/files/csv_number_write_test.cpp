// Numbers Tarnwick writes into CSV files read back as the same values: the
// shortest text that gives the double back, never an exponent, in the
// column's own decimal mark and decimals.
#include "filetesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The one value of a query, as the engine gives it.
engine::Value valueOf(engine::Connection& c, const std::string& sql, std::string& bytes)
{
    auto cursor = c.prepare(sql)->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 2);
    EXPECT_EQ(batch.rowCount(), 1u) << sql;
    engine::Value v = batch.rowCount() ? batch.value(0, 0) : engine::Value{};
    bytes = std::string(v.bytes);
    return v;
}

// Whether two values are the same: type, and every bit of a REAL (-0.0 is not 0.0).
void expectSame(const engine::Value& a, const engine::Value& b, const std::string& what)
{
    ASSERT_EQ(a.type, b.type) << what;
    if (a.type == engine::ValueType::Real) {
        EXPECT_EQ(std::memcmp(&a.real, &b.real, sizeof a.real), 0) << what << ": " << a.real << " vs " << b.real;
    }
    if (a.type == engine::ValueType::Integer) {
        EXPECT_EQ(a.integer, b.integer) << what;
    }
}

class CsvNumberWrite : public testing::TestWithParam<const char*> {};

TEST_P(CsvNumberWrite, ComesBackAsItWasWritten)
{
    const std::string literal = GetParam();
    TempDir dir;
    dir.write("t.csv", "id;v\n1;5400,00\n2;12,50\n");
    std::string ignored;
    engine::Value expected;
    {
        auto c = connectFolder(dir);
        expected = valueOf(*c, "SELECT " + literal, ignored);
        run(*c, "CREATE TABLE \"new.csv\" AS SELECT " + literal + " AS v");
        run(*c, "UPDATE t SET v = " + literal + " WHERE id = 1");
    }
    for (const char* file : {"new.csv", "t.csv"}) {
        const std::string text = fileBytes(dir / file);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << file << ": " << text.substr(0, 80);
    }
    auto again = connectFolder(dir);
    expectSame(valueOf(*again, "SELECT v FROM new", ignored), expected, literal + " in a new file");
    expectSame(valueOf(*again, "SELECT v FROM t WHERE id = 1", ignored), expected,
               literal + " in a column of decimal commas");
}

INSTANTIATE_TEST_SUITE_P(Values, CsvNumberWrite,
                         testing::Values("1e-300", "1e300", "-0.0", "9007199254740993",
                                         "9007199254740993.0", "300000.0", "0.1", "0.1 + 0.2",
                                         "173809.58000000002", "-123456.789", "1.7976931348623157e308",
                                         "4.9e-324", "-9223372036854775808"));

struct StyleCase {
    const char* name;
    std::string file;
    const char* update;
    std::string after;
};

std::ostream& operator<<(std::ostream& out, const StyleCase& c)
{
    return out << c.name;
}

class CsvNumberStyle : public testing::TestWithParam<StyleCase> {};

TEST_P(CsvNumberStyle, WritesTheColumnsWay)
{
    TempDir dir;
    dir.write("t.csv", GetParam().file);
    run(*connectFolder(dir), GetParam().update);
    EXPECT_EQ(fileBytes(dir / "t.csv"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CsvNumberStyle,
    testing::Values(
        StyleCase{"FixedDecimals", "id;v\n1;5400,00\n2;12,50\n", "UPDATE t SET v = 1500.5 WHERE id = 1",
                  "id;v\n1;1500,50\n2;12,50\n"},
        StyleCase{"MoreDecimalsThanTheColumnWrites", "id;v\n1;5400,00\n2;12,50\n",
                  "UPDATE t SET v = 0.125 WHERE id = 1", "id;v\n1;0,125\n2;12,50\n"},
        StyleCase{"IntegerInAColumnOfDecimals", "id;v\n1;5400,00\n2;12,50\n",
                  "UPDATE t SET v = 7 WHERE id = 1", "id;v\n1;7\n2;12,50\n"},
        StyleCase{"Groups", "id;v\n1;1 234,50\n2;12 000,00\n3;99,90\n",
                  "UPDATE t SET v = v * 1000 WHERE id = 1", "id;v\n1;1 234 500,00\n2;12 000,00\n3;99,90\n"},
        StyleCase{"ColumnWithoutGroupsInAFileWithThem", "id;a;b\n1;1 234,50;1234\n2;12 000,00;5000\n3;99,90;7\n",
                  "UPDATE t SET b = 123456 WHERE id = 1", "id;a;b\n1;1 234,50;123456\n2;12 000,00;5000\n3;99,90;7\n"},
        StyleCase{"NoExponent", "id,v\n1,2.5\n2,3.25\n", "UPDATE t SET v = 3e5 WHERE id = 1",
                  "id,v\n1,300000.0\n2,3.25\n"},
        StyleCase{"CommaAndBlank", "a, b\n1, 2.5\n2, 3.5\n", "UPDATE t SET b = 4.5 WHERE a = 2",
                  "a, b\n1, 2.5\n2, 4.5\n"}));

} // namespace
