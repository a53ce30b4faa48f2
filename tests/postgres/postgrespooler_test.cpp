#include "pgbouncer.h"
#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Pooling = PgBouncer::Pooling;

constexpr int clients = 8;
constexpr int statementsPerClient = 500;

std::string clientName(int client)
{
    return "client" + std::to_string(client);
}

// Statements of many clients at once through pgbouncer, more clients than
// its pool has server connections, so that the pooler hands each server
// connection from client to client between transactions (or statements).
class PostgresPooler : public ::testing::TestWithParam<Pooling> {
protected:
    static void SetUpTestSuite() { bouncer = std::make_unique<PgBouncer>(server()); }
    static void TearDownTestSuite() { bouncer.reset(); }

    static std::unique_ptr<engine::Connection> connectThroughPooler()
    {
        engine::Definition definition = testDefinition(server());
        definition.parameters.set("PORT", std::to_string(bouncer->port()));
        definition.parameters.set("DATABASE NAME", PgBouncer::database(GetParam()));
        const engine::Credentials login = rightLogin();
        return engine::connectPostgres(definition, &login);
    }

    // One statement of a client: runs it on the connection and says whether
    // what came back is the client's own. An Error counts as an error.
    using Run = std::function<bool(engine::Connection&, int client, int index)>;

    struct Tally {
        std::atomic<int> wrong{0};
        std::atomic<int> errors{0};
        std::mutex mutex;
        std::string firstError;
    };

    // Runs statementsPerClient statements on each of the clients' own
    // connections, all clients at once.
    static void runClients(const Run& run, Tally& tally)
    {
        std::vector<std::thread> threads;
        for (int client = 0; client < clients; ++client) {
            threads.emplace_back([&, client] {
                try {
                    auto connection = connectThroughPooler();
                    for (int i = 0; i < statementsPerClient; ++i) {
                        try {
                            if (!run(*connection, client, i))
                                ++tally.wrong;
                        } catch (const engine::Error& e) {
                            ++tally.errors;
                            const std::lock_guard lock(tally.mutex);
                            if (tally.firstError.empty())
                                tally.firstError = e.what();
                        }
                    }
                } catch (const engine::Error& e) {
                    tally.errors += statementsPerClient;
                    const std::lock_guard lock(tally.mutex);
                    tally.firstError = e.what();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    static inline std::unique_ptr<PgBouncer> bouncer;
};

std::string text(const engine::Value& value)
{
    return std::string(value.bytes);
}

TEST_P(PostgresPooler, EachClientGetsItsOwnResult)
{
    Tally tally;
    runClients([](engine::Connection& connection, int client, int i) {
        const int rows = 1 + (client + i) % 7;
        auto cursor = connection.prepare("SELECT '" + clientName(client) + "' AS who, g FROM generate_series(1, "
                                         + std::to_string(rows) + ") g")->open();
        engine::RowBatch batch(2);
        while (cursor->fetch(batch, 100)) {
        }
        bool right = cursor->columns().size() == 2 && batch.rowCount() == std::size_t(rows);
        for (std::size_t r = 0; right && r < batch.rowCount(); ++r)
            right = text(batch.value(r, 0)) == clientName(client) && batch.value(r, 1).integer == std::int64_t(r) + 1;
        return right;
    }, tally);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.errors, 0) << tally.firstError;
}

TEST_P(PostgresPooler, EachInsertRunsOnceAsItsClients)
{
    const std::string table = std::string("pooled_inserts_") + PgBouncer::database(GetParam());
    server().exec("CREATE TABLE " + table + " (who text)");
    server().exec("GRANT INSERT ON " + table + " TO " + PgServer::user);
    Tally tally;
    runClients([&](engine::Connection& connection, int client, int) {
        auto statement = connection.prepare("INSERT INTO " + table + " (who) VALUES ('" + clientName(client) + "')");
        statement->execute();
        return statement->outcome().command == "INSERT" && statement->outcome().rows == 1;
    }, tally);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.errors, 0) << tally.firstError;
    std::string expected;
    for (int client = 0; client < clients; ++client)
        expected += (client ? "," : "") + clientName(client) + "=" + std::to_string(statementsPerClient);
    EXPECT_EQ(server().queryValue("SELECT string_agg(who || '=' || n, ',' ORDER BY who) FROM "
                                  "(SELECT who, count(*) AS n FROM " + table + " GROUP BY who) c"),
              expected);
}

TEST_P(PostgresPooler, TwoResultShapesKeepTheirColumns)
{
    Tally tally;
    runClients([](engine::Connection& connection, int client, int i) {
        const std::string who = "'" + clientName(client) + "'";
        const std::string n = std::to_string(i);
        const bool wide = client % 2 == 1;
        auto cursor = connection.prepare(wide ? "SELECT " + n + " AS i, " + who + " AS who, " + n + " * 2 AS twice"
                                              : "SELECT " + who + " AS who, " + n + " AS i")->open();
        const std::size_t columns = wide ? 3 : 2;
        engine::RowBatch batch(int(cursor->columns().size()));
        while (cursor->fetch(batch, 10)) {
        }
        if (cursor->columns().size() != columns || batch.rowCount() != 1)
            return false;
        const int whoColumn = wide ? 1 : 0, iColumn = wide ? 0 : 1;
        return cursor->columns()[std::size_t(whoColumn)].name == "who" && text(batch.value(0, whoColumn)) == clientName(client)
            && batch.value(0, iColumn).integer == i && (!wide || batch.value(0, 2).integer == 2 * i);
    }, tally);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.errors, 0) << tally.firstError;
}

INSTANTIATE_TEST_SUITE_P(Pooling, PostgresPooler, ::testing::Values(Pooling::Transaction, Pooling::Statement),
                         [](const auto& info) {
                             return info.param == Pooling::Transaction ? "TransactionPooling" : "StatementPooling";
                         });

} // namespace
