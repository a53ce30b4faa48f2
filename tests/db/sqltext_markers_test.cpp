#include "db/connection/parametermarkers.h"

#include <gtest/gtest.h>

namespace {

struct MarkerCase {
    const char* name;
    QString text;
    QString engineText;
    QStringList names;
};

class ParameterMarkerRewriting : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParameterMarkerRewriting, GivesTheEngineTextAndTheMarkerNames)
{
    const MarkerCase& c = GetParam();
    const ParameterMarkers rewritten = rewriteParameterMarkers(c.text);
    EXPECT_EQ(rewritten.text, c.engineText);
    EXPECT_EQ(rewritten.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParameterMarkerRewriting, ::testing::Values(
    MarkerCase{"NoMarker", "SELECT * FROM t\r\n", "SELECT * FROM t\r\n", {}},
    MarkerCase{"MarkerInWhere", "SELECT * FROM t WHERE id = :id\r\n", "SELECT * FROM t WHERE id = ?\r\n", {"id"}},
    MarkerCase{"DoubledColonBecomesOne", "SELECT x::text FROM t\r\n", "SELECT x:text FROM t\r\n", {}},
    MarkerCase{"ColonInApostrophes", "SELECT ':a', '::' FROM t\r\n", "SELECT ':a', '::' FROM t\r\n", {}},
    MarkerCase{"ColonInDoubleQuotes", "SELECT \":a\" FROM t\r\n", "SELECT \":a\" FROM t\r\n", {}},
    MarkerCase{"ColonInBackQuotes", "SELECT `:a` FROM t\r\n", "SELECT `:a` FROM t\r\n", {}},
    MarkerCase{"AnyQuoteClosesTheQuotedText", "SELECT 'it\" :x\r\n", "SELECT 'it\" ?\r\n", {"x"}},
    MarkerCase{"DoubledApostropheStaysQuoted", "SELECT 'a'':b'\r\n", "SELECT 'a'':b'\r\n", {}},
    MarkerCase{"QuotedTextSpansLines", "SELECT 'a\r\n:b'\r\n", "SELECT 'a\r\n:b'\r\n", {}},
    MarkerCase{"MarkerRightAfterQuote", "SELECT 'x':y\r\n", "SELECT 'x'?\r\n", {"y"}},
    MarkerCase{"EndsAtBlank", ":a b", "? b", {"a"}},
    MarkerCase{"EndsAtComma", ":a,b", "?,b", {"a"}},
    MarkerCase{"EndsAtSemicolon", ":a;b", "?;b", {"a"}},
    MarkerCase{"EndsAtClosingParenthesis", "IN (:a)", "IN (?)", {"a"}},
    MarkerCase{"EndsAtCr", ":a\rb", "?\rb", {"a"}},
    MarkerCase{"EndsAtLf", ":a\nb", "?\nb", {"a"}},
    MarkerCase{"EndsAtEndOfText", "WHERE a = :a", "WHERE a = ?", {"a"}},
    MarkerCase{"TabBelongsToTheName", ":a\tb c", "? c", {"a\tb"}},
    MarkerCase{"EqualsBelongsToTheName", "WHERE :a=1 AND b", "WHERE ? AND b", {"a=1"}},
    MarkerCase{"QuotesInsideTheName", ":a'b c", "? c", {"a'b"}},
    MarkerCase{"ColonsInsideTheName", ":a::b c", "? c", {"a::b"}},
    MarkerCase{"EmptyNameBeforeBlank", "SELECT : FROM t", "SELECT ? FROM t", {""}},
    MarkerCase{"EmptyNameAtEnd", "SELECT 1:", "SELECT 1?", {""}},
    MarkerCase{"TripleColon", "a:::b c", "a:? c", {"b"}},
    MarkerCase{"FourColons", "a::::b", "a::b", {}},
    MarkerCase{"SeveralMarkersInOrder", "VALUES (:first, :second)\r\n", "VALUES (?, ?)\r\n",
               {"first", "second"}},
    MarkerCase{"NonAsciiName", "WHERE a = :имя\r\n", "WHERE a = ?\r\n", {"имя"}},
    MarkerCase{"Empty", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
