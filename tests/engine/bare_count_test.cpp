// Which texts are a bare count of one table's rows, and of which table: the
// statements a table file can answer from its own count of its records.

#include "engine/sqlite/barecount.h"

#include <gtest/gtest.h>

namespace {

// An empty table marks a text that must be refused, so no separate flag is needed. The name ends
// up in the test's own name, so it must be unique in the list and made of letters and digits.
struct ShapeCase {
    const char* name;
    std::string text;
    std::string table;  // "" where the text is no bare count
    std::string schema; // "" where it gives none
};

// GoogleTest prints a failing parameter through this operator. It has to stand in the namespace of
// ShapeCase to be found; without it the report would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const ShapeCase& c)
{
    return out << c.name;
}

class BareCount : public testing::TestWithParam<ShapeCase> {};

TEST_P(BareCount, IsToldByItsTokens)
{
    const ShapeCase& c = GetParam();
    const std::optional<engine::BareCount> count = engine::bareCountOf(c.text);
    if (c.table.empty()) {
        // The streamed part runs only when the expectation fails, that is when count holds a
        // value, so the dereference never meets an empty optional.
        EXPECT_FALSE(count) << "counts " << count->table;
        return;
    }
    // ASSERT leaves the test here when there is no result, which keeps the two dereferences below
    // from an empty optional.
    ASSERT_TRUE(count);
    EXPECT_EQ(count->table, c.table);
    // A text without a schema gives nullopt, which value_or turns into the "" that the table of
    // cases uses.
    EXPECT_EQ(count->schema.value_or(""), c.schema);
}

// Accepted names come back without their quotes or brackets but in the case they were written:
// from Big gives "Big", [my table] gives "my table". The refused texts could give another result
// than one row with the table's count: LIMIT 0 returns no row, and count(*) + 1 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Texts, BareCount,
    testing::Values(
        ShapeCase{"Plain", "SELECT count(*) FROM big", "big", ""},
        ShapeCase{"AnyCaseAndSpacing", "select\n  COUNT ( * )\tfrom Big", "Big", ""},
        ShapeCase{"CommentsAndSemicolons", "-- rows\nSELECT count(*) /* all */ FROM big; ;-- end", "big", ""},
        ShapeCase{"AliasAfterAs", "SELECT count(*) AS n FROM big", "big", ""},
        ShapeCase{"QuotedAlias", "SELECT count(*) \"a \"\"b\"\"\" FROM big", "big", ""},
        ShapeCase{"StringAlias", "SELECT count(*) AS 'n' FROM big", "big", ""},
        ShapeCase{"BareAlias", "SELECT count(*) rows_seen FROM big", "big", ""},
        ShapeCase{"QuotedFileName", "SELECT count(*) FROM \"big.csv\"", "big.csv", ""},
        ShapeCase{"BracketsAndBackquotes", "SELECT count(*) FROM [my table]", "my table", ""},
        ShapeCase{"Schema", "SELECT count(*) FROM temp.\"big\"", "big", "temp"},
        ShapeCase{"OtherSchema", "SELECT count(*) FROM main.big", "big", "main"},
        ShapeCase{"Where", "SELECT count(*) FROM big WHERE 1", "", ""},
        ShapeCase{"GroupBy", "SELECT count(*) FROM big GROUP BY city", "", ""},
        ShapeCase{"Limit", "SELECT count(*) FROM big LIMIT 0", "", ""},
        ShapeCase{"Join", "SELECT count(*) FROM a JOIN b", "", ""},
        ShapeCase{"CommaJoin", "SELECT count(*) FROM a, b", "", ""},
        ShapeCase{"TableAlias", "SELECT count(*) FROM big b", "", ""},
        ShapeCase{"Subquery", "SELECT count(*) FROM (SELECT * FROM big)", "", ""},
        ShapeCase{"CountOfAColumn", "SELECT count(id) FROM big", "", ""},
        ShapeCase{"Distinct", "SELECT DISTINCT count(*) FROM big", "", ""},
        ShapeCase{"SecondColumn", "SELECT count(*), 1 FROM big", "", ""},
        ShapeCase{"Arithmetic", "SELECT count(*) + 1 FROM big", "", ""},
        // A keyword after the call goes on the expression: count(*) NOTNULL is 1.
        ShapeCase{"PostfixOperator", "SELECT count(*) NOTNULL FROM big", "", ""},
        ShapeCase{"Collate", "SELECT count(*) COLLATE nocase FROM big", "", ""},
        ShapeCase{"Window", "SELECT count(*) OVER () FROM big", "", ""},
        ShapeCase{"Filter", "SELECT count(*) FILTER (WHERE id > 1) FROM big", "", ""},
        ShapeCase{"Explain", "EXPLAIN SELECT count(*) FROM big", "", ""},
        ShapeCase{"With", "WITH x AS (SELECT 1) SELECT count(*) FROM big", "", ""},
        ShapeCase{"AnotherStatementAfter", "SELECT count(*) FROM big; SELECT 1", "", ""},
        ShapeCase{"IndexedBy", "SELECT count(*) FROM big INDEXED BY i", "", ""},
        ShapeCase{"TableFunction", "SELECT count(*) FROM big(1)", "", ""}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

} // namespace
