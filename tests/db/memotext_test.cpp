// The editor's text as the statement gets it: what was typed, character for
// character, with the editor's line breaks as line feeds.

#include "db/connection/memotext.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TypedCase {
    const char* name;
    std::function<void(QPlainTextEdit&)> type;
    QString expected;
};

class MemoText : public testing::TestWithParam<TypedCase> {};

TEST_P(MemoText, IsWhatWasTyped)
{
    QPlainTextEdit memo;
    memo.show();
    memo.setFocus();
    GetParam().type(memo);
    EXPECT_EQ(memoText(memo), GetParam().expected);
}

const QString nbsp(QChar(0x00A0));

INSTANTIATE_TEST_SUITE_P(
    Texts, MemoText,
    testing::Values(
        TypedCase{"NonBreakingSpaceStays",
                  [](QPlainTextEdit& m) { m.insertPlainText("insert into t values ('a" + nbsp + "b')"); },
                  "insert into t values ('a" + nbsp + "b')"},
        TypedCase{"ReturnIsALineFeed",
                  [](QPlainTextEdit& m) {
                      QTest::keyClicks(&m, "select 1");
                      QTest::keyClick(&m, Qt::Key_Return);
                      QTest::keyClicks(&m, "from t");
                  },
                  "select 1\nfrom t"},
        TypedCase{"ShiftReturnIsALineFeed",
                  [](QPlainTextEdit& m) {
                      QTest::keyClicks(&m, "select 1");
                      QTest::keyClick(&m, Qt::Key_Return, Qt::ShiftModifier);
                      QTest::keyClicks(&m, "from t");
                  },
                  "select 1\nfrom t"},
        TypedCase{"SetTextWithCrLfAndTrailingBreak",
                  [](QPlainTextEdit& m) { m.setPlainText("SELECT \r\nx\n"); }, "SELECT \nx\n"},
        TypedCase{"OtherSpacesAndControlsStay",
                  [](QPlainTextEdit& m) {
                      m.insertPlainText(QString::fromUtf8("a\u2007b\u202Fc\u200Bd\u00ADe\tf"));
                  },
                  QString::fromUtf8("a\u2007b\u202Fc\u200Bd\u00ADe\tf")},
        TypedCase{"Empty", [](QPlainTextEdit&) {}, ""}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

} // namespace
