// Places that the engine names in the text it got, mapped back to the line
// and column of the text the user typed: past the CR LF after each line, the
// "?" in place of each marker and the one colon in place of two.

#include "db/connection/parametermarkers.h"
#include "db/connection/sqltext.h"
#include "db/connection/statementplace.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

void PrintTo(const StatementPlace& p, std::ostream* out)
{
    *out << "line " << p.line << ", column " << p.column;
}

namespace {

struct PlaceCase {
    const char* name;
    QStringList lines;
    // Where the engine places the fault: the first byte of this fragment
    // of the text it got, or a byte offset.
    const char* fragment;
    std::size_t offset;
    StatementPlace expected;
};

class PlaceInStatement : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceInStatement, IsTheLineAndColumnAsTyped)
{
    const PlaceCase& c = GetParam();
    const ParameterMarkers sent = rewriteParameterMarkers(sqltext::engineText(c.lines));
    const std::string bytes = sent.text.toStdString();
    std::size_t offset = c.offset;
    if (c.fragment) {
        offset = bytes.find(c.fragment);
        ASSERT_NE(offset, std::string::npos) << c.fragment << " is not in " << bytes;
    }
    EXPECT_EQ(placeInStatement(c.lines, sent, offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlaceInStatement,
    testing::Values(
        PlaceCase{"StartOfTheText", {"hello world"}, nullptr, 0, {1, 1}},
        PlaceCase{"ThirdLine", {"SELECT *", "FROM t", "    ORDER"}, "ORDER", 0, {3, 5}},
        PlaceCase{"AfterCyrillicLetters", {"SELECT 'ёлка' ,, 1"}, ",, 1", 0, {1, 15}},
        PlaceCase{"AfterACharacterOutsideTheBasicPlane", {"SELECT '\U0001F600' FRM"}, "FRM", 0,
                  {1, 12}},
        PlaceCase{"AfterALoneSurrogate", {QString(QChar(0xD800)) + "x FRM"}, "FRM", 0, {1, 4}},
        PlaceCase{"AfterAMarker", {"SELECT :name, FRM"}, "FRM", 0, {1, 15}},
        PlaceCase{"AtAMarker", {"SELECT 1 + :a :b"}, "? ?", 0, {1, 12}},
        PlaceCase{"AtTheSecondMarker", {"SELECT 1 + :a :b"}, "?\r\n", 0, {1, 15}},
        PlaceCase{"AfterADoubledColon", {"SELECT 1::int FRM"}, "FRM", 0, {1, 15}},
        PlaceCase{"MarkersOnEarlierLines", {"UPDATE t SET a = :a,", "b = ::x", "WHERE WHERE"},
                  "WHERE\r\n", 0, {3, 7}},
        PlaceCase{"InTheLineBreak", {"SELECT", "x"}, "\n", 0, {1, 7}},
        PlaceCase{"AtTheVeryEnd", {"SELECT ("}, nullptr, 10, {1, 9}},
        PlaceCase{"BeyondTheEnd", {"SELECT", "(("}, nullptr, 1000, {2, 3}},
        PlaceCase{"EmptyLine", {"SELECT 1", "", "x"}, "\r\n\r\nx", 0, {1, 9}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

struct MessageCase {
    const char* name;
    QString message;
    QString expected;
};

class WithPlace : public testing::TestWithParam<MessageCase> {};

TEST_P(WithPlace, EndsTheFirstLine)
{
    EXPECT_EQ(withPlace(GetParam().message, {3, 5}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WithPlace,
    testing::Values(MessageCase{"OneLine", "near \"ORDER\": syntax error",
                                "near \"ORDER\": syntax error (line 3, column 5)"},
                    MessageCase{"DetailLines", "duplicate key\nDETAIL: Key (id)=(1) already exists.",
                                "duplicate key (line 3, column 5)\nDETAIL: Key (id)=(1) already exists."}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

} // namespace
