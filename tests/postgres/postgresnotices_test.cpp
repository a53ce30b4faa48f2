/*
 * Makes the server raise notices and checks what takeNotices() hands over: their order, severity
 * and text, and how many were dropped above the limit. Notices gather on the connection while a
 * statement is prepared, run and fetched, and stay there if it fails. Taking them empties the
 * store, and so does going on to the next statement. Tests that first change session settings take
 * the notices once, so that only those of the statement under test are counted.
 */
#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/notice.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

namespace {

class PostgresNotices : public ::testing::Test {
protected:
    void SetUp() override { connection = connectToTestServer(); }

    // "SEVERITY: message" for each notice the connection kept.
    static std::vector<std::string> lines(const engine::Notices& notices)
    {
        std::vector<std::string> result;
        for (const engine::Notice& notice : notices.kept())
            result.push_back(notice.severity + ": " + notice.message);
        return result;
    }

    std::unique_ptr<engine::Connection> connection;
};

TEST_F(PostgresNotices, OfADoBlockComeInOrderWithTheirSeverity)
{
    connection->prepare("DO $$ BEGIN RAISE NOTICE 'one'; RAISE WARNING 'two'; RAISE INFO 'three'; "
                        "RAISE NOTICE 'four %', 4; END $$")->execute();
    const engine::Notices notices = connection->takeNotices();
    EXPECT_EQ(lines(notices),
              (std::vector<std::string>{"NOTICE: one", "WARNING: two", "INFO: three", "NOTICE: four 4"}));
    EXPECT_EQ(notices.dropped(), 0u);
    // The first call moved the notices out, so a second one finds none.
    EXPECT_TRUE(connection->takeNotices().empty()) << "taken once";
}

TEST_F(PostgresNotices, OfAFunctionCalledPerRowAreBounded)
{
    connection->prepare("CREATE FUNCTION warned(i int) RETURNS int LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE WARNING 'row %', i; RETURN i; END $$")->execute();
    auto cursor = connection->prepare("SELECT warned(g) FROM generate_series(1, 100000) g")->open();
    engine::RowBatch batch(1);
    std::size_t rows = 0;
    bool more = true;
    // The function runs as the server produces rows, so the result must be read to its end before
    // the warnings can be counted.
    while (more) {
        batch.clear();
        more = cursor->fetch(batch, 10000);
        rows += batch.rowCount();
    }
    EXPECT_EQ(rows, 100000u);
    const engine::Notices notices = connection->takeNotices();
    // The first notices are kept and the later ones only counted: of 100000 warnings, rows 1 to
    // 1000 stay and 99000 are dropped.
    ASSERT_EQ(notices.kept().size(), engine::Notices::maxKept);
    EXPECT_EQ(lines(notices).front(), "WARNING: row 1");
    EXPECT_EQ(lines(notices).back(), "WARNING: row 1000");
    EXPECT_EQ(notices.dropped(), 99000u);
}

TEST_F(PostgresNotices, OfAFailingStatementStay)
{
    // Preparing a DO block does not run it, so both the notice and the exception come from
    // execute().
    auto statement = connection->prepare("DO $$ BEGIN RAISE NOTICE 'before'; RAISE EXCEPTION 'broken'; END $$");
    EXPECT_EQ(failureOf([&] { statement->execute(); }), "broken");
    EXPECT_EQ(lines(connection->takeNotices()), std::vector<std::string>{"NOTICE: before"});
}

TEST_F(PostgresNotices, OfParsingComeOnceThoughTheTextIsParsedToDescribeAndToRun)
{
    // With this setting off, a backslash in a plain string literal is an escape, and the server
    // warns about it each time it parses the text.
    connection->prepare("SET standard_conforming_strings = off")->execute();
    connection->prepare("SET escape_string_warning = on")->execute();
    // Drops whatever the SET statements left, so that the single notice expected below can only
    // come from the SELECT.
    connection->takeNotices();
    connection->prepare("SELECT 'a\\\\b'")->execute();
    const engine::Notices notices = connection->takeNotices();
    // The text for a failure checks for an empty list first, because front() on an empty vector is
    // undefined.
    ASSERT_EQ(notices.kept().size(), 1u) << (lines(notices).empty() ? "" : lines(notices).front());
    EXPECT_EQ(lines(notices).front(), "WARNING: nonstandard use of \\\\ in a string literal");
}

TEST_F(PostgresNotices, OfAFailedPreparationStay)
{
    connection->prepare("SET standard_conforming_strings = off")->execute();
    connection->takeNotices();
    // The server warns while it splits the text into tokens, before it looks up the table, so the
    // warning is there although the preparation fails.
    EXPECT_EQ(failureOf([&] { connection->prepare("SELECT 'a\\\\b' FROM missing_table"); }),
              "relation \"missing_table\" does not exist");
    EXPECT_EQ(lines(connection->takeNotices()),
              std::vector<std::string>{"WARNING: nonstandard use of \\\\ in a string literal"});
}

TEST_F(PostgresNotices, OfAnEarlierStatementAreNotTheNextOnes)
{
    connection->prepare("DO $$ BEGIN RAISE NOTICE 'earlier'; END $$")->execute();
    // The first statement's notice is left untaken on purpose: the next statement has to discard
    // it.
    connection->prepare("SELECT 1")->execute();
    EXPECT_TRUE(connection->takeNotices().empty());
}

} // namespace
