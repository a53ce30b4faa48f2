// PostgreSQL values in the real window's grid: how each type is shown and
// aligned, and what Ctrl+C copies of it.

#include "db/widgets/dbgrid.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"
#include "pgdefinitiontext.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing_db;

namespace {

// What the grid shows of a value, and what Ctrl+C copies of it.
struct PgCell {
    QString shown;
    bool rightAligned;
    QString copied;
};

class PostgresGrid : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        DialogAnswers answers;
        answers.then(chooseFile(anyFolder.filePath("any.db")))
            .then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
        ASSERT_TRUE(window.RunBtn->isEnabled());
    }

    PgCell cellOf(const char* expression);

    EngineConfig config{postgresDefinition()};
    TempDir anyFolder;
    TMainFrm window;
};

PgCell PostgresGrid::cellOf(const char* expression)
{
    window.Memo1->setPlainText(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(expression)));
    {
        DialogAnswers noDialogExpected;
        QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    }
    QAbstractItemModel& grid = *window.DBGrid1->model();
    EXPECT_EQ(grid.rowCount(), 1) << expression;
    const QModelIndex cell = grid.index(0, 0);
    window.DBGrid1->setCurrentIndex(cell);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(window.DBGrid1, Qt::Key_C, Qt::ControlModifier);
    return {cell.data().toString(), (cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0,
            QGuiApplication::clipboard()->text()};
}

struct PgCellCase {
    const char* name;
    const char* expression;
    QString shown;
    bool rightAligned;
    QString copied;
};

class PostgresCell : public PostgresGrid, public testing::WithParamInterface<PgCellCase> {};

TEST_P(PostgresCell, IsShownAlignedAndCopiedByItsType)
{
    const PgCellCase& c = GetParam();
    const PgCell cell = cellOf(c.expression);
    EXPECT_EQ(cell.shown, c.shown);
    EXPECT_EQ(cell.rightAligned, c.rightAligned);
    EXPECT_EQ(cell.copied, c.copied);
}

TEST_F(PostgresGrid, MoneyIsANumberInTheServersOwnSpelling)
{
    const QString money = QString::fromStdString(
        PgServerEnvironment::server().queryValue("SELECT CAST(1234.5 AS money)::text"));
    const PgCell cell = cellOf("CAST(1234.5 AS money)");
    EXPECT_EQ(cell.shown, money);
    EXPECT_TRUE(cell.rightAligned);
    EXPECT_EQ(cell.copied, money);
}

INSTANTIATE_TEST_SUITE_P(Types, PostgresCell, testing::Values(
    PgCellCase{"Integer", "CAST(42 AS int4)", "42", true, "42"},
    PgCellCase{"BigInteger", "CAST(-9000000000 AS int8)", "-9000000000", true, "-9000000000"},
    PgCellCase{"DoublePrecision", "CAST(1.5 AS float8)", "1.5", true, "1.5"},
    PgCellCase{"Numeric", "CAST(12.50 AS numeric)", "12.50", true, "12.50"},
    PgCellCase{"NumericBeyondDouble", "CAST(123456789012345678901234567890.000000001 AS numeric)",
               "123456789012345678901234567890.000000001", true, "123456789012345678901234567890.000000001"},
    PgCellCase{"NumericNull", "CAST(NULL AS numeric)", "", false, ""},
    PgCellCase{"TextOfDigits", "CAST('12.50' AS text)", "12.50", false, "12.50"},
    PgCellCase{"Bytea", "CAST('\\x00ff41' AS bytea)", "(BLOB, 3 bytes)", false, "00ff41"},
    PgCellCase{"LargerBytea", "decode(repeat('ab', 463), 'hex')", "(BLOB, 463 bytes)", false,
               QString(463, u'a').replace(u'a', QStringLiteral("ab"))},
    PgCellCase{"EmptyBytea", "CAST('' AS bytea)", "(BLOB, 0 bytes)", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
