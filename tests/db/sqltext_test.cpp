#include "db/connection/sqltext.h"

#include <gtest/gtest.h>

namespace {

struct LinesCase {
    const char* name;
    QString text;
    QStringList lines;
    QString engineText;
};

class SqlLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SqlLines, SplitsAtEveryKindOfBreakAndEndsEachLineWithCrLf)
{
    const LinesCase& c = GetParam();
    const QStringList lines = sqltext::splitLines(c.text);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(sqltext::engineText(lines), c.engineText);
}

INSTANTIATE_TEST_SUITE_P(Texts, SqlLines, ::testing::Values(
    LinesCase{"Empty", "", {}, ""},
    LinesCase{"OneLine", "SELECT 1", {"SELECT 1"}, "SELECT 1\r\n"},
    LinesCase{"CrLf", "SELECT *\r\nFROM t", {"SELECT *", "FROM t"}, "SELECT *\r\nFROM t\r\n"},
    LinesCase{"LoneLf", "SELECT *\nFROM t", {"SELECT *", "FROM t"}, "SELECT *\r\nFROM t\r\n"},
    LinesCase{"LoneCr", "SELECT *\rFROM t", {"SELECT *", "FROM t"}, "SELECT *\r\nFROM t\r\n"},
    LinesCase{"BreakAtEndAddsNoLine", "SELECT 1\r\n", {"SELECT 1"}, "SELECT 1\r\n"},
    LinesCase{"LoneCrAtEnd", "SELECT 1\r", {"SELECT 1"}, "SELECT 1\r\n"},
    LinesCase{"TwoBreaksAtEnd", "SELECT 1\n\n", {"SELECT 1", ""}, "SELECT 1\r\n\r\n"},
    LinesCase{"OnlyABreak", "\n", {""}, "\r\n"},
    LinesCase{"OnlyBlanks", "   ", {"   "}, "   \r\n"},
    LinesCase{"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    LinesCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    LinesCase{"EmptyLinesKept", "\r\n\r\nx", {"", "", "x"}, "\r\n\r\nx\r\n"},
    LinesCase{"TabsAndNonAsciiUntouched", "\tSELECT 'Привет'", {"\tSELECT 'Привет'"},
              "\tSELECT 'Привет'\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProbeCase {
    const char* name;
    QString text;
    QString folded;
    bool selects;
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FoldsOnlyAsciiCapitals)
{
    const ProbeCase& c = GetParam();
    const QString folded = sqltext::foldAsciiCapitals(c.text);
    EXPECT_EQ(folded, c.folded);
    EXPECT_EQ(folded.contains(QStringLiteral("select")), c.selects);
}

INSTANTIATE_TEST_SUITE_P(Texts, Probe, ::testing::Values(
    ProbeCase{"Capitals", "SELECT * FROM T", "select * from t", true},
    ProbeCase{"MixedCase", "SeLeCt 1", "select 1", true},
    ProbeCase{"Small", "select 1", "select 1", true},
    ProbeCase{"InsideAWord", "UPDATE t SET unSelected = 1", "update t set unselected = 1", true},
    ProbeCase{"InsideAString", "INSERT INTO t VALUES ('Select')", "insert into t values ('select')", true},
    ProbeCase{"InsideAComment", "DELETE FROM t -- SELECT", "delete from t -- select", true},
    ProbeCase{"NoSelect", "UPDATE t SET a = 1", "update t set a = 1", false},
    ProbeCase{"SplitByABreak", "SEL\nECT", "sel\nect", false},
    ProbeCase{"CyrillicLookalikeNotFolded", "S\u0415LECT 1", "s\u0415lect 1", false},
    ProbeCase{"NonAsciiCapitalsNotFolded", "ÀÉÎ ÄÖÜ ПРИВЕТ", "ÀÉÎ ÄÖÜ ПРИВЕТ", false},
    ProbeCase{"CharactersNextToTheRange", "@[`{ AZaz", "@[`{ azaz", false},
    ProbeCase{"Empty", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
