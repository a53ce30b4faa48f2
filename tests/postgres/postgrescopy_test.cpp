// COPY on the driver: TO STDOUT is read to its end (executed) or yields its
// lines (opened), also when closed early; FROM STDIN is ended at once. After
// each the session is idle on the server and the next statement runs.

#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string copyInRefusal =
    "COPY FROM STDIN needs data that Tarnwick does not send; load the rows with INSERT, or with "
    "COPY FROM a file on the server";

struct CopyCase {
    const char* name;
    const char* text;
    bool open;            // opened as a result, else executed
    std::size_t rowsRead; // rows fetched from the opened result before it closes
    std::string failure;  // empty when it succeeds
};

class PostgresCopy : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override
    {
        server().exec("DROP TABLE IF EXISTS t; CREATE TABLE t(id integer); "
                      "INSERT INTO t SELECT generate_series(1, 100000); "
                      "ALTER TABLE t OWNER TO " + std::string(PgServer::user));
        connection = connectToTestServer();
    }
    static PgServer& server() { return PgServerEnvironment::server(); }

    // What the server says the program's session is doing.
    std::string sessionState()
    {
        return server().queryValue("SELECT coalesce(string_agg(state, ','), 'none') FROM pg_stat_activity "
                                   "WHERE application_name = 'tarnwick'");
    }

    std::unique_ptr<engine::Connection> connection;
};

TEST_P(PostgresCopy, EndsAndLeavesTheSessionIdle)
{
    const CopyCase& c = GetParam();
    std::string failure;
    std::size_t rows = 0;
    try {
        auto statement = connection->prepare(c.text);
        if (!c.open) {
            statement->execute();
        } else {
            auto cursor = statement->open();
            ASSERT_EQ(cursor->columns().size(), 1u);
            EXPECT_EQ(cursor->columns()[0].name, "COPY");
            engine::RowBatch batch(1);
            cursor->fetch(batch, c.rowsRead);
            rows = batch.rowCount();
            if (rows > 0) {
                EXPECT_EQ(batch.value(0, 0).bytes, "1");
            }
            cursor->close();
        }
    } catch (const engine::Error& e) {
        failure = e.what();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(rows, failure.empty() ? c.rowsRead : 0);

    EXPECT_EQ(sessionState(), "idle");
    EXPECT_TRUE(connection->isOpen());
    auto cursor = connection->prepare("SELECT count(*) FROM t")->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 1);
    ASSERT_EQ(batch.rowCount(), 1u);
    EXPECT_EQ(batch.value(0, 0).integer, 100000);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, PostgresCopy,
    testing::Values(
        CopyCase{"ToStdoutExecuted", "COPY t TO STDOUT", false, 0, ""},
        CopyCase{"ToStdoutReadToItsEnd", "COPY t TO STDOUT", true, 100000, ""},
        CopyCase{"ToStdoutClosedAfterTenLines", "COPY (SELECT id FROM t ORDER BY id) TO STDOUT", true, 10, ""},
        CopyCase{"FromStdinExecuted", "COPY t FROM STDIN", false, 0, copyInRefusal},
        CopyCase{"FromStdinOpened", "COPY t FROM STDIN", true, 10, copyInRefusal},
        CopyCase{"FromStdinInCsv", "COPY t FROM STDIN WITH (FORMAT csv)", false, 0, copyInRefusal}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

} // namespace
