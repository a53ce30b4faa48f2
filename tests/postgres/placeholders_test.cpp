#include "engine/postgres/placeholders.h"

#include <gtest/gtest.h>

namespace {

struct PlaceholderCase {
    const char* name;
    const char* text;
    const char* numbered;
    int count;
};

class PlaceholderTest : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(PlaceholderTest, NumbersPlaceholdersOutsideQuotesAndComments)
{
    const auto& c = GetParam();
    const engine::NumberedText result = engine::numberPlaceholders(c.text);
    EXPECT_EQ(result.text, c.numbered);
    EXPECT_EQ(result.count, c.count);
}

const PlaceholderCase placeholderCases[] = {
    {"none", "SELECT 1", "SELECT 1", 0},
    {"empty", "", "", 0},
    {"one", "SELECT * FROM t WHERE id = ?", "SELECT * FROM t WHERE id = $1", 1},
    {"inOrder", "INSERT INTO t VALUES (?, ?,?)", "INSERT INTO t VALUES ($1, $2,$3)", 3},
    {"beforeCast", "SELECT ?::int", "SELECT $1::int", 1},
    {"adjacent", "SELECT ??", "SELECT $1$2", 2},
    {"tenth", "VALUES (?,?,?,?,?,?,?,?,?,?)", "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10)", 10},
    {"crlfLines", "SELECT ?\r\nFROM t\r\n", "SELECT $1\r\nFROM t\r\n", 1},
    {"inString", "SELECT '?', ?", "SELECT '?', $1", 1},
    {"doubledQuoteInString", "SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
    {"backslashEndsPlainString", "SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},
    {"backslashEscapeInEString", "SELECT E'\\' ?', ?", "SELECT E'\\' ?', $1", 1},
    {"lowerCaseEString", "SELECT e'\\'?', ?", "SELECT e'\\'?', $1", 1},
    {"identifierEndingInEIsNoEString", "SELECT name'\\', ?", "SELECT name'\\', $1", 1},
    {"inQuotedIdentifier", "SELECT \"a?\" FROM t WHERE b = ?", "SELECT \"a?\" FROM t WHERE b = $1", 1},
    {"doubledQuoteInIdentifier", "SELECT \"a\"\"?\" , ?", "SELECT \"a\"\"?\" , $1", 1},
    {"dollarQuoted", "SELECT $$ ? $$, ?", "SELECT $$ ? $$, $1", 1},
    {"taggedDollarQuoted", "SELECT $f$ ? $$ ? $f$, ?", "SELECT $f$ ? $$ ? $f$, $1", 1},
    {"dollarInsideIdentifierIsNoQuote", "SELECT a$$b, ?", "SELECT a$$b, $1", 1},
    {"existingParameterIsNoQuote", "SELECT $1, ?", "SELECT $1, $1", 1},
    {"lineComment", "SELECT 1 -- ?\n, ?", "SELECT 1 -- ?\n, $1", 1},
    {"lineCommentToEnd", "SELECT ? -- ?", "SELECT $1 -- ?", 1},
    {"blockComment", "SELECT /* ? */ ?", "SELECT /* ? */ $1", 1},
    {"nestedBlockComment", "SELECT /* a /* ? */ ? */ ?", "SELECT /* a /* ? */ ? */ $1", 1},
    {"minusIsNoComment", "SELECT 1 - ?", "SELECT 1 - $1", 1},
    {"unterminatedString", "SELECT ?, '?", "SELECT $1, '?", 1},
    {"unterminatedComment", "SELECT ? /* ?", "SELECT $1 /* ?", 1},
    {"unterminatedDollarQuote", "SELECT ?, $q$ ?", "SELECT $1, $q$ ?", 1},
    {"utf8Identifier", "SELECT ? AS \xc3\xa9t\xc3\xa9", "SELECT $1 AS \xc3\xa9t\xc3\xa9", 1},
};

INSTANTIATE_TEST_SUITE_P(Texts, PlaceholderTest, ::testing::ValuesIn(placeholderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
