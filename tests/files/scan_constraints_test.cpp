#include "filetesting.h"

#include "readaheadsettings.h"

#include "engine/files/vtab/readahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ids 1 to 17; amounts of every kind a CSV column holds: integers, reals,
// an integer beyond 2^53, texts, texts that look like numbers, empty
// (NULL) and quoted empty, which SQLite may still compare as numbers; names in several cases and scripts, with LIKE's
// wildcards in them; codes, a column of texts with leading zeros that
// reads as TEXT.
const std::string table = "id,amount,name,code\n"
                          "1,5,Ann,007\n"
                          "2,abc,ann,010\n"
                          "3,,ÄNNA,5\n"
                          "4,2.5,änna,0.50\n"
                          "5,9007199254740993,Bob,\n"
                          "6,-7,bob,007\n"
                          "7,10,Кирилл,012\n"
                          "8,1e3,кирилл,5\n"
                          "9,12abc,\"Ann%x\",013\n"
                          "10,5.,A_n,014\n"
                          "11,\"\",,007\n"
                          "12,5.0,\"Ann, B\",015\n"
                          "13,370,anna,016\n"
                          "14,-0.5,ANN,017\n"
                          "15,5,Ann,018\n"
                          "16,1000,Zed,019\n"
                          "17,0,zed,5\n";

// A value as text that tells its type: 5, 5.0 (REAL, every digit), '5', NULL.
std::string typed(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return "NULL";
    case engine::ValueType::Integer:
        return std::to_string(v.integer);
    case engine::ValueType::Real: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17gr", v.real);
        return text;
    }
    default:
        return "'" + std::string(v.bytes) + "'";
    }
}

Rows typedRows(engine::Connection& c, const std::string& sql)
{
    auto cursor = c.prepare(sql)->open();
    const int columns = static_cast<int>(cursor->columns().size());
    Rows rows;
    for (bool more = true; more;) {
        engine::RowBatch batch(columns);
        more = cursor->fetch(batch, 1000);
        for (std::size_t r = 0; r < batch.rowCount(); ++r) {
            std::vector<std::string> row;
            for (int i = 0; i < columns; ++i)
                row.push_back(typed(batch.value(r, i)));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// sql with each "{t}" replaced by table.
std::string over(std::string sql, const std::string& table)
{
    for (std::size_t at; (at = sql.find("{t}")) != std::string::npos;)
        sql.replace(at, 3, table);
    return sql;
}

struct ConstraintCase {
    const char* name;
    std::string sql; // over the table file "{t}"
    // Whether an ordinary table holds the values the statement shows: not
    // where it shows texts that look like numbers in a NUMERIC column,
    // which such a table keeps as numbers.
    bool ordinary = true;
};

std::ostream& operator<<(std::ostream& out, const ConstraintCase& c)
{
    return out << c.name;
}

class ScanConstraints : public testing::TestWithParam<ConstraintCase> {
protected:
    void SetUp() override
    {
        dir.write("t.csv", table);
        connection = connectFolder(dir);
        // The same values in an ordinary table of the same declared types
        // (the table file's table is made when a statement names it).
        run(*connection, "SELECT count(*) FROM t");
        std::string columns;
        for (const auto& row : typedRows(*connection, "SELECT name, type FROM pragma_table_info('t')"))
            columns += (columns.empty() ? "" : ", ") + row[0].substr(1, row[0].size() - 2) + " "
                + row[1].substr(1, row[1].size() - 2);
        run(*connection, "CREATE TEMP TABLE ordinary(" + columns + ")");
        run(*connection, "INSERT INTO ordinary SELECT * FROM t");
    }

    TempDir dir;
    std::unique_ptr<engine::Connection> connection;
};

// The rows, values and order the statement gives are those SQLite gives
// when it decides every constraint itself (a subquery it cannot push them
// into), and those of an ordinary table of the same values.
TEST_P(ScanConstraints, GivesWhatSqliteGives)
{
    const ConstraintCase& c = GetParam();
    const Rows rows = typedRows(*connection, over(c.sql, "t"));
    EXPECT_EQ(rows, typedRows(*connection, over(c.sql, "(SELECT * FROM t LIMIT -1)"))) << c.sql;
    if (c.ordinary) {
        EXPECT_EQ(rows, typedRows(*connection, over(c.sql, "ordinary"))) << c.sql;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanConstraints,
    testing::Values(
        ConstraintCase{"Between", "SELECT id, amount FROM {t} WHERE amount BETWEEN 0 AND 370", false},
        ConstraintCase{"BetweenReals", "SELECT id FROM {t} WHERE amount BETWEEN -0.5 AND 2.5"},
        ConstraintCase{"RangeWithATextBound", "SELECT id FROM {t} WHERE amount >= '5'"},
        ConstraintCase{"RangeBeyondADouble", "SELECT id FROM {t} WHERE amount > 9007199254740992"},
        ConstraintCase{"RangeOfATextColumn", "SELECT id FROM {t} WHERE code > 10"},
        ConstraintCase{"EqualInteger", "SELECT id FROM {t} WHERE amount = 5"},
        ConstraintCase{"EqualReal", "SELECT id FROM {t} WHERE amount = 5.0"},
        ConstraintCase{"EqualNumberAsText", "SELECT id FROM {t} WHERE amount = '5'"},
        ConstraintCase{"EqualText", "SELECT id, amount FROM {t} WHERE amount = 'abc'"},
        ConstraintCase{"EqualTextThatLooksLikeANumber", "SELECT id, amount FROM {t} WHERE amount = '1e3'", false},
        ConstraintCase{"EqualEmptyText", "SELECT id FROM {t} WHERE amount = ''"},
        ConstraintCase{"EqualOnATextColumn", "SELECT id, code FROM {t} WHERE code = '007'"},
        ConstraintCase{"NumberOnATextColumn", "SELECT id, code FROM {t} WHERE code = 5"},
        ConstraintCase{"NumberAsTextOnATextColumn", "SELECT id, code FROM {t} WHERE code = '5'"},
        ConstraintCase{"EqualOnAnIntegerColumn", "SELECT id FROM {t} WHERE id = 3"},
        ConstraintCase{"TextOnAnIntegerColumn", "SELECT id FROM {t} WHERE id = '3'"},
        ConstraintCase{"InOnAnIntegerColumn", "SELECT id FROM {t} WHERE id IN (3, '5', 7.0, 8.5, NULL, 'x')"},
        ConstraintCase{"EqualNoCase", "SELECT id FROM {t} WHERE name = 'ann' COLLATE NOCASE"},
        ConstraintCase{"EqualBinary", "SELECT id FROM {t} WHERE name = 'ann'"},
        ConstraintCase{"InNumbersAndTexts", "SELECT id FROM {t} WHERE amount IN (5, 'abc', 2.5)"},
        ConstraintCase{"InWithNull", "SELECT id FROM {t} WHERE amount IN (1000, NULL)"},
        ConstraintCase{"InOnlyNull", "SELECT id FROM {t} WHERE amount IN (NULL)"},
        ConstraintCase{"NotInWithNull", "SELECT id FROM {t} WHERE amount NOT IN (5, NULL)"},
        ConstraintCase{"InTexts", "SELECT id FROM {t} WHERE name IN ('bob', 'Ann', 'zed')"},
        ConstraintCase{"InSubquery", "SELECT id FROM {t} WHERE code IN (SELECT code FROM {t} WHERE id < 3)"},
        ConstraintCase{"InOnATextColumn", "SELECT id FROM {t} WHERE code IN (5, '010')"},
        ConstraintCase{"LikePrefix", "SELECT id FROM {t} WHERE name LIKE 'an%'"},
        ConstraintCase{"LikePrefixOfCapitals", "SELECT id FROM {t} WHERE name LIKE 'ÄN%'"},
        ConstraintCase{"LikePrefixCyrillic", "SELECT id FROM {t} WHERE name LIKE 'КИР%'"},
        ConstraintCase{"LikeWholeText", "SELECT id FROM {t} WHERE name LIKE 'bob'"},
        ConstraintCase{"LikeUnderscore", "SELECT id FROM {t} WHERE name LIKE 'A_n%'"},
        ConstraintCase{"LikeInside", "SELECT id FROM {t} WHERE name LIKE '%nn%'"},
        ConstraintCase{"LikeNumbers", "SELECT id FROM {t} WHERE amount LIKE '5%'"},
        ConstraintCase{"LikeANumber", "SELECT id FROM {t} WHERE code LIKE 5"},
        ConstraintCase{"LikeNull", "SELECT id FROM {t} WHERE name LIKE NULL"},
        ConstraintCase{"LikeEscape", "SELECT id FROM {t} WHERE name LIKE 'Ann\\%%' ESCAPE '\\'"},
        ConstraintCase{"Limit", "SELECT * FROM {t} LIMIT 3", false},
        ConstraintCase{"LimitOffset", "SELECT id FROM {t} LIMIT 2 OFFSET 3"},
        ConstraintCase{"LimitZero", "SELECT id FROM {t} LIMIT 0"},
        ConstraintCase{"NoLimitWithOffset", "SELECT id FROM {t} LIMIT -1 OFFSET 14"},
        ConstraintCase{"NegativeOffset", "SELECT id FROM {t} LIMIT 2 OFFSET -3"},
        ConstraintCase{"OffsetPastTheEnd", "SELECT id FROM {t} LIMIT 5 OFFSET 40"},
        ConstraintCase{"LimitOfTextNumber", "SELECT id FROM {t} LIMIT '2'"},
        ConstraintCase{"LimitAfterOrderBy", "SELECT id, amount FROM {t} ORDER BY amount LIMIT 4", false},
        ConstraintCase{"LimitOffsetAfterOrderBy", "SELECT id FROM {t} ORDER BY name DESC, id LIMIT 3 OFFSET 2"},
        ConstraintCase{"LimitAfterAFilter", "SELECT id FROM {t} WHERE amount > 0 LIMIT 3"},
        ConstraintCase{"LimitAfterAFilterLeftToSqlite", "SELECT id FROM {t} WHERE name LIKE '%n%' LIMIT 2 OFFSET 1"},
        ConstraintCase{"LimitAfterAnExpression", "SELECT id FROM {t} WHERE id + 0 > 12 LIMIT 2"},
        ConstraintCase{"LimitAfterOr", "SELECT id FROM {t} WHERE id = '3' OR name = 'Zed' LIMIT 1 OFFSET 1"},
        ConstraintCase{"LimitOfDistinct", "SELECT DISTINCT name COLLATE NOCASE FROM {t} LIMIT 4"},
        ConstraintCase{"GroupBy", "SELECT amount, count(*) FROM {t} GROUP BY amount", false},
        ConstraintCase{"GroupByNoCase", "SELECT name COLLATE NOCASE, count(*) FROM {t} GROUP BY 1"},
        ConstraintCase{"Distinct", "SELECT DISTINCT code FROM {t}"},
        ConstraintCase{"GroupByAfterAFilter",
                       "SELECT name, sum(amount) FROM {t} WHERE amount BETWEEN -10 AND 10 GROUP BY name", false},
        ConstraintCase{"SeveralColumns",
                       "SELECT id FROM {t} WHERE amount > 0 AND name LIKE 'a%' AND code IN ('007', '016') "
                       "ORDER BY id DESC"},
        ConstraintCase{"Join", "SELECT a.id, b.id FROM {t} AS a JOIN {t} AS b ON a.amount = b.id ORDER BY 1, 2"},
        ConstraintCase{"JoinOnText", "SELECT a.id, b.id FROM {t} AS a JOIN {t} AS b ON a.code = b.code AND a.id < b.id"}));

// A dBase table of numbers, texts, dates and empty fields, written by the
// folder itself: fixed-width records, each value decoded alone.
class DbaseScanConstraints : public testing::TestWithParam<ConstraintCase> {
protected:
    void SetUp() override
    {
        dir.write("t.csv", table);
        connection = connectFolder(dir);
        run(*connection, "CREATE TABLE \"d.dbf\" AS SELECT id, CAST(amount AS REAL) AS amount, name, "
                         "date('2026-01-01', '+' || id || ' days') AS day FROM t "
                         "WHERE typeof(amount) IN ('integer', 'real', 'null') AND abs(amount) < 1e6 "
                         "AND coalesce(name, '') NOT IN ('ÄNNA', 'änna')"); // CP866 has no 'ä'
    }

    TempDir dir;
    std::unique_ptr<engine::Connection> connection;
};

TEST_P(DbaseScanConstraints, GivesWhatSqliteGives)
{
    const ConstraintCase& c = GetParam();
    const Rows rows = typedRows(*connection, over(c.sql, "\"d.dbf\""));
    EXPECT_FALSE(rows.empty()) << c.sql;
    EXPECT_EQ(rows, typedRows(*connection, over(c.sql, "(SELECT * FROM \"d.dbf\" LIMIT -1)"))) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbaseScanConstraints,
    testing::Values(
        ConstraintCase{"Between", "SELECT * FROM {t} WHERE amount BETWEEN 0 AND 370"},
        ConstraintCase{"EqualNumberAsText", "SELECT id FROM {t} WHERE amount = '5'"},
        ConstraintCase{"InWithNull", "SELECT id FROM {t} WHERE id IN (3, NULL, 5.0, '7')"},
        ConstraintCase{"EqualText", "SELECT id FROM {t} WHERE name = 'Ann'"},
        ConstraintCase{"LikePrefix", "SELECT id FROM {t} WHERE name LIKE 'an%'"},
        ConstraintCase{"DateRange", "SELECT id, day FROM {t} WHERE day >= '2026-01-05' AND day < '2026-01-09'"},
        ConstraintCase{"Negative", "SELECT id FROM {t} WHERE amount < 0"},
        ConstraintCase{"LimitOffset", "SELECT * FROM {t} LIMIT 3 OFFSET 2"},
        ConstraintCase{"OrderedLimit", "SELECT id FROM {t} ORDER BY amount DESC LIMIT 3"}));

// An error in a record that reaches SQLite names its line and column as it
// does with no constraint: the scan checks only the column it is given.
TEST(ScanConstraintErrors, KeepTheirLineAndColumn)
{
    TempDir dir;
    // UTF-8 (for more than the bytes that decide a file's encoding) up to
    // line 503, whose name is not.
    std::string text = "id,amount,name\n";
    for (int i = 1; i <= 500; ++i)
        text += std::to_string(i) + ",500,Äpfel\n";
    dir.write("t.csv", text + "501,7,x\n502,7,\xC3\n503,900,y\n");
    auto connection = connectFolder(dir);
    const std::string error = engineError([&] { typedRows(*connection, "SELECT * FROM t WHERE amount < 10"); });
    EXPECT_NE(error.find("line 503, column 'name'"), std::string::npos) << error;
    EXPECT_EQ(error, engineError([&] { typedRows(*connection, "SELECT * FROM (SELECT * FROM t LIMIT -1) WHERE amount < 10"); }));
    // A record the scan passes over is never read further.
    EXPECT_EQ(typedRows(*connection, "SELECT * FROM t WHERE amount > 800"), (Rows{{"503", "900", "'y'"}}));
}

// A UTF-8 file of `rows` records "id,amount,name", amount id % 100 (so
// that amount < 5 holds for one record in twenty), with `tail` appended.
std::string numbered(int rows, const std::string& tail = "")
{
    std::string text = "id,amount,name\n";
    for (int id = 1; id <= rows; ++id)
        text += std::to_string(id) + "," + std::to_string(id % 100) + ",nä" + std::to_string(id) + "\n";
    return text + tail;
}

// Each row of the statement as text, then the failure, if any.
std::vector<std::string> filtered(engine::Connection& c, const std::string& sql)
{
    std::vector<std::string> seen;
    try {
        for (const auto& row : typedRows(c, sql)) {
            std::string line;
            for (const std::string& value : row)
                line += value + " ";
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

struct AheadCase {
    const char* name;
    std::string bytes;
    std::string sql;
    std::string failure = {}; // what the statement's failure names, if it fails
    std::vector<std::string> before = {}; // statements run first, in a transaction
};

std::ostream& operator<<(std::ostream& out, const AheadCase& c)
{
    return out << c.name;
}

class FilterAhead : public testing::TestWithParam<AheadCase> {};

// The workers pass over the records a filter rules out; the statement gets
// the rows, order and failure it gets from the reader alone, however the
// ranges fall.
TEST_P(FilterAhead, GivesWhatTheReaderAloneGives)
{
    using namespace testing_readahead;
    const AheadCase& c = GetParam();
    TempDir dir;
    dir.write("t.csv", c.bytes);
    const auto statement = [&] {
        auto connection = connectFolder(dir);
        for (const std::string& sql : c.before)
            run(*connection, sql);
        return filtered(*connection, c.sql);
    };
    std::vector<std::string> alone;
    {
        const SettingsScope scope(off());
        alone = statement();
    }
    ASSERT_FALSE(alone.empty());
    if (c.failure.empty())
        EXPECT_EQ(alone.back().find("failed"), std::string::npos) << alone.back();
    else
        EXPECT_NE(alone.back().find(c.failure), std::string::npos) << alone.back();
    for (const auto& settings : {ranges(61, 3), ranges(4096, 3), ranges(4096, 3, false), ranges(4096, 1)}) {
        const SettingsScope scope(settings);
        EXPECT_EQ(statement(), alone) << settings.rangeBytes << " bytes, waits " << settings.readerWaits;
    }
    EXPECT_EQ(engine::files::ReadAhead::running(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterAhead,
    testing::Values(
        AheadCase{"Range", numbered(3000), "SELECT * FROM t WHERE amount BETWEEN 0 AND 4"},
        AheadCase{"NothingMatches", numbered(3000) + "3001,-1,last\n", "SELECT id FROM t WHERE amount < 0"},
        AheadCase{"LikePrefix", numbered(3000), "SELECT id FROM t WHERE name LIKE 'NÄ29%'"},
        // A constrained cell that cannot be decoded is the statement's to
        // fail on, with its line and column, in a range a worker read.
        AheadCase{"UndecodableConstrainedCell", numbered(2000, "2001,1,\xC3\n") + numbered(1000).substr(15),
                  "SELECT id FROM t WHERE name LIKE 'nä20%'", "line 2002, column 'name'"},
        AheadCase{"UndecodableCellPassedOver", numbered(2000, "2001,1,\xC3\n") + numbered(1000).substr(15),
                  "SELECT id FROM t WHERE amount > 98"},
        // Quoted fields whose line breaks start lines that look like
        // records: a worker's guess of where its range starts is wrong.
        AheadCase{"QuotedLineBreaks",
                  [] {
                      std::string text = "id,amount,name\n";
                      for (int id = 1; id <= 1500; ++id)
                          text += std::to_string(id) + "," + std::to_string(id % 50) + ",\"a\n" + std::to_string(id)
                              + ",1,\n\"\n";
                      return text;
                  }(),
                  "SELECT id, name FROM t WHERE amount = 1"},
        // A record the transaction changed is the cursor's, whatever the file holds.
        AheadCase{"ChangedRecords", numbered(3000), "SELECT id, amount FROM t WHERE amount = 3",
                  "", {"BEGIN", "UPDATE t SET amount = 3 WHERE id IN (2050, 2999)", "DELETE FROM t WHERE id = 2503"}}),
    [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

// Esc while the workers filter: the statement fails as interrupted, the
// workers end, and the next statement reads the table whole.
TEST(FilterAheadThroughSql, EscStopsTheStatementAndItsWorkers)
{
    using namespace testing_readahead;
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    dir.write("t.csv", numbered(50000));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t WHERE amount < 5")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 500)); // past the first range, which the reader reads alone
    ASSERT_GT(engine::files::ReadAhead::running(), 0);
    c->interrupt();
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: interrupted");
    cursor.reset();
    EXPECT_EQ(engine::files::ReadAhead::running(), 0);
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t WHERE amount < 5"), (Rows{{"2500", "62430000"}}));
}

} // namespace
