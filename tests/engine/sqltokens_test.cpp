// The one tokenizer for what is read of a statement before the engine, in
// SQLite's and PostgreSQL's ways of quoting; and the map that places a
// failure of a rewritten statement in the text as typed.

#include "engine/sql/rewrittentext.h"
#include "engine/sql/sqltokens.h"

#include <gtest/gtest.h>

namespace {

struct TokensCase {
    const char* name;
    engine::SqlDialect dialect;
    std::string text;
    std::string tokens; // each as kind letter and text, joined by '|'
};

std::string kindLetter(engine::TokenKind kind)
{
    switch (kind) {
    case engine::TokenKind::Word:
        return "w";
    case engine::TokenKind::Name:
        return "n";
    case engine::TokenKind::String:
        return "s";
    case engine::TokenKind::Number:
        return "9";
    case engine::TokenKind::Symbol:
        return "y";
    case engine::TokenKind::End:
        break;
    }
    return "?";
}

class SqlTokens : public testing::TestWithParam<TokensCase> {};

TEST_P(SqlTokens, AreReadPastBlanksAndComments)
{
    engine::SqlTokens tokens(GetParam().text, GetParam().dialect);
    std::string seen;
    for (engine::Token t = tokens.next(); t.kind != engine::TokenKind::End; t = tokens.next()) {
        EXPECT_EQ(GetParam().text.substr(t.at, t.text.size()), t.text);
        seen += (seen.empty() ? "" : "|") + kindLetter(t.kind) + std::string(t.text);
    }
    EXPECT_EQ(seen, GetParam().tokens);
}

using engine::SqlDialect;

INSTANTIATE_TEST_SUITE_P(
    Texts, SqlTokens,
    testing::Values(
        TokensCase{"Words", SqlDialect::Sqlite, "CREATE  table\tx_1", "wCREATE|wtable|wx_1"},
        TokensCase{"Comments", SqlDialect::Sqlite, "-- a\nSELECT /* b */ 1 -- c", "wSELECT|91"},
        TokensCase{"QuotedNames", SqlDialect::Sqlite, "\"a\"\"b\" `c` [d e].\"x.csv\"",
                   "n\"a\"\"b\"|n`c`|n[d e]|y.|n\"x.csv\""},
        TokensCase{"StringWithQuote", SqlDialect::Sqlite, "'it''s' ,", "s'it''s'|y,"},
        TokensCase{"OpenQuoteRunsToTheEnd", SqlDialect::Sqlite, "a 'b c", "wa|s'b c"},
        TokensCase{"OpenCommentRunsToTheEnd", SqlDialect::Sqlite, "a /* b", "wa"},
        TokensCase{"Numbers", SqlDialect::Sqlite, "1.5e3 .5 x1", "91.5e3|9.5|wx1"},
        TokensCase{"CyrillicWord", SqlDialect::Sqlite, "итоги(", "wитоги|y("},
        TokensCase{"SqliteBracketsAreNoNameInPostgres", SqlDialect::Postgres, "[a]", "y[|wa|y]"},
        TokensCase{"DollarBody", SqlDialect::Postgres, "AS $f$ a; 'b' $f$;", "wAS|s$f$ a; 'b' $f$|y;"},
        TokensCase{"EmptyDollarTag", SqlDialect::Postgres, "$$x$$ $1", "s$$x$$|w$1"},
        TokensCase{"EscapeString", SqlDialect::Postgres, "E'a\\'b' c", "sE'a\\'b'|wc"},
        TokensCase{"NestedComment", SqlDialect::Postgres, "/* a /* b */ c */ d", "wd"},
        TokensCase{"SqliteCommentsDoNotNest", SqlDialect::Sqlite, "/* a /* b */ c */", "wc|y*|y/"}),
    [](const testing::TestParamInfo<TokensCase>& info) { return std::string(info.param.name); });

TEST(RewrittenText, PlacesEachOffsetInTheTypedText)
{
    const std::string typed = "CREATE TABLE \"x.csv\" AS SELECT 1";
    engine::RewrittenText r;
    r.add("CREATE VIRTUAL TABLE temp.", 0); // 26 bytes
    r.copy(typed, 13, 7);                   // "x.csv" at 26..32
    r.add(" USING m(new_as, ", 21);        // 33..49
    r.copy(typed, 24, 8);                   // "SELECT 1" at 50..57
    r.add("\n)", typed.size());
    EXPECT_EQ(r.text(), "CREATE VIRTUAL TABLE temp.\"x.csv\" USING m(new_as, SELECT 1\n)");
    const std::pair<std::size_t, std::size_t> places[] = {
        {0, 0}, {25, 0}, {26, 13}, {32, 19}, {33, 21}, {49, 21}, {50, 24}, {57, 31}, {58, 32}, {99, 32}};
    for (const auto& [rewritten, typedAt] : places)
        EXPECT_EQ(r.typedOffset(rewritten), typedAt) << rewritten;
}

} // namespace
