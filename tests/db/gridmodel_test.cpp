#include "db/results/gridmodel.h"
#include "db/connection/resultdrain.h"
#include "engine/results/resultcache.h"

#include "querytesting.h"
#include "../ui/modalboxcloser.h"

#include "engine/connection.h"
#include "engine/statement.h"

#include <QAbstractItemModelTester>
#include <QTableView>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_query;

namespace {

// A result of `count` rows whose only column i runs from 1 to count.
QString numbers(int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "SELECT i FROM n").arg(count);
}

// A result opened on database with a memory budget of its own, and its
// reader, which reads on only when asked (it never reads in the background).
struct ReaderOnDemand {
    ReaderOnDemand(TDatabase& on, const QString& sql,
                   std::size_t memoryBudget = ResultCache::defaultMemoryBudget)
        : database(on)
    {
        database.open();
        statement = database.runOnConnection(
            [&] { return database.connection().prepare(sql.toStdString()); }, nullptr);
        cache = database.runOnConnection([&] {
            auto opened = std::make_unique<ResultCache>(statement->open(), memoryBudget);
            opened->fetchMore(TQuery::firstRows);
            return opened;
        }, nullptr);
        reader = std::make_unique<ResultDrain>(database, *cache, TDatabase::inEngineWords);
    }
    ~ReaderOnDemand()
    {
        reader.reset();
        database.runOnConnection([&] {
            cache.reset();
            statement.reset();
        }, nullptr);
    }

    TDatabase& database;
    std::unique_ptr<engine::Statement> statement;
    std::unique_ptr<ResultCache> cache;
    std::unique_ptr<ResultDrain> reader;
};

// Overwrites with zeros every file that the process holds open in folder
// (a result's spill file has no name there, but its folder shows in the
// link); true when it found one.
bool zeroOpenFilesIn(const QString& folder)
{
    const std::string prefix = QFile::encodeName(folder).toStdString() + '/';
    bool found = false;
    for (const std::filesystem::directory_entry& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (error || target.rfind(prefix, 0) != 0)
            continue;
        const int writable = ::open(fd.path().c_str(), O_WRONLY | O_CLOEXEC);
        struct stat status {};
        if (writable < 0 || ::fstat(writable, &status) != 0)
            return false;
        const std::vector<char> zeros(std::size_t(status.st_size), '\0');
        const bool written = ::pwrite(writable, zeros.data(), zeros.size(), 0) == ssize_t(zeros.size());
        ::close(writable);
        if (!written)
            return false;
        found = true;
    }
    return found;
}

class GridModelTest : public ::testing::Test {
protected:
    QueryOnFolder data{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                       "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"};
    GridModel model;
};

TEST_F(GridModelTest, PassesTheModelTesterThroughOpenFetchAndClose)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    data.open(numbers(12000));
    model.setResult(data.query.result(), data.query.reader());
    model.setCurrentRow(3);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 12000);
    model.setResult(nullptr, nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(GridModelTest, ShowsFieldsInOrderAndRowsInEngineOrder)
{
    data.open(QStringLiteral("SELECT name, id FROM t ORDER BY id DESC"));
    model.setResult(data.query.result(), data.query.reader());
    EXPECT_EQ(titles(model), (QStringList{"name", "id"}));
    EXPECT_EQ(rows(model), (QList<QStringList>{{"three", "3"}, {"two", "2"}, {"one", "1"}}));
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
}

TEST_F(GridModelTest, TitlesMayRepeatAndBeNonAscii)
{
    data.open(QStringLiteral("SELECT 1 AS a, 2 AS \"Сумма заказа\", 3 AS a"));
    model.setResult(data.query.result(), data.query.reader());
    EXPECT_EQ(titles(model), (QStringList{"a", "Сумма заказа", "a"}));
}

TEST_F(GridModelTest, AnEmptyResultHasColumnsAndNoRows)
{
    data.open(QStringLiteral("SELECT * FROM t WHERE id > 100"));
    model.setResult(data.query.result(), data.query.reader());
    EXPECT_EQ(titles(model), (QStringList{"id", "name"}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
}

// Through a reader that reads nothing in the background, the model reads
// only when the view asks.
TEST_F(GridModelTest, ReadsFurtherRowsOnlyWhenAsked)
{
    ReaderOnDemand own(data.database, numbers(12000));
    ResultCache& result = *own.cache;
    model.setResult(&result, own.reader.get());
    EXPECT_EQ(model.rowCount(), int(TQuery::firstRows));
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));

    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), int(TQuery::firstRows) + GridModel::batchRows);
    EXPECT_EQ(result.rowCount(), TQuery::firstRows + GridModel::batchRows);
    EXPECT_EQ(model.index(model.rowCount() - 1, 0).data().toString(),
              QString::number(TQuery::firstRows + GridModel::batchRows));

    model.fetchAll();
    EXPECT_EQ(model.rowCount(), 12000);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.index(11999, 0).data().toString(), QStringLiteral("12000"));
    model.setResult(nullptr, nullptr);
}

// A value whose spilled rows cannot be read back draws as an empty cell: its
// failure goes through none of the view's painting, and is kept to be shown
// once, after it; the values that can be read still show.
TEST_F(GridModelTest, AValueThatCannotBeReadDrawsAsAnEmptyCell)
{
    const TempDir spillFolder;
    const testing_db::ScopedEnvironment temporaryFiles("TMPDIR", QFile::encodeName(spillFolder.folder()));
    ReaderOnDemand own(data.database, numbers(12000), 64u << 10);
    model.setResult(own.cache.get(), own.reader.get());
    model.fetchAll();
    ASSERT_EQ(model.rowCount(), 12000);
    ASSERT_GT(own.cache->spilledBytes(), 0u);
    ASSERT_TRUE(zeroOpenFilesIn(spillFolder.folder()));

    QTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.scrollToBottom();
    EXPECT_NO_THROW(view.grab()) << "painting the rows read back from the damaged file";
    EXPECT_FALSE(model.index(11999, 0).data().isValid());
    EXPECT_FALSE(model.index(5999, 0).data().isValid());
    EXPECT_EQ(model.failure(), QStringLiteral("a stored batch of result rows is damaged."));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("1"));

    // Shown by the error display after the painting, once however many
    // cells failed.
    const ModalBoxCloser boxes;
    QCoreApplication::processEvents();
    view.scrollToTop();
    view.grab();
    view.scrollToBottom();
    view.grab();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front().text, model.failure());
    EXPECT_EQ(model.failure(), QStringLiteral("a stored batch of result rows is damaged."));

    model.setResult(nullptr, nullptr);
    EXPECT_TRUE(model.failure().isEmpty()) << "a failure belongs to its result";
}

TEST_F(GridModelTest, IsReadOnly)
{
    data.open(QStringLiteral("SELECT * FROM t ORDER BY id"));
    model.setResult(data.query.result(), data.query.reader());
    const QModelIndex cell = model.index(0, 1);
    EXPECT_FALSE(model.flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(cell, QStringLiteral("changed")));
    EXPECT_EQ(cell.data().toString(), QStringLiteral("one"));
}

TEST_F(GridModelTest, RowHeaderShowsNoNumbersAndMarksTheCurrentRow)
{
    data.open(QStringLiteral("SELECT * FROM t ORDER BY id"));
    model.setResult(data.query.result(), data.query.reader());
    model.setCurrentRow(1);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QString());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).toString().isEmpty());
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QString());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_FALSE(model.headerData(row, Qt::Vertical).toString().contains(QString::number(row + 1)));
}

struct CellCase {
    const char* name;
    const char* expression;
    bool null;
    QString text;
    bool rightAligned;
};

class GridCell : public GridModelTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(GridCell, ShowsTheValueReadably)
{
    const CellCase& c = GetParam();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    data.open(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.expression)));
    model.setResult(data.query.result(), data.query.reader());
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex cell = model.index(0, 0);
    const QVariant shown = cell.data(Qt::DisplayRole);
    EXPECT_EQ(!shown.isValid(), c.null);
    EXPECT_EQ(shown.toString(), c.text);
    const int alignment = cell.data(Qt::TextAlignmentRole).toInt();
    EXPECT_EQ((alignment & Qt::AlignRight) != 0, c.rightAligned);
}

INSTANTIATE_TEST_SUITE_P(Values, GridCell, ::testing::Values(
    CellCase{"Null", "NULL", true, "", false},
    CellCase{"Integer", "42", false, "42", true},
    CellCase{"SmallestInteger", "-9223372036854775808", false, "-9223372036854775808", true},
    CellCase{"Real", "1.5", false, "1.5", true},
    CellCase{"RealWithoutBinaryForm", "0.1", false, "0.1", true},
    CellCase{"LargeReal", "1e300", false, "1e+300", true},
    CellCase{"Text", "'one'", false, "one", false},
    CellCase{"EmptyText", "''", false, "", false},
    CellCase{"TextThatLooksLikeANumber", "'42'", false, "42", false},
    CellCase{"CyrillicText", "'Привет'", false, "Привет", false},
    CellCase{"InvalidUtf8", "CAST(X'41FF42' AS TEXT)", false, "A\uFFFDB", false},
    CellCase{"Blob", "X'000102'", false, "(BLOB, 3 bytes)", false},
    CellCase{"LargeBlob", "zeroblob(1234)", false, "(BLOB, 1234 bytes)", false},
    CellCase{"EmptyBlob", "X''", false, "(BLOB, 0 bytes)", false},
    CellCase{"LongText", "printf('%.*c', 5000, 'x')", false, QString(4096, u'x') + QChar(0x2026), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
