#include "engine/postgres/postgresstatement.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgcommandtag.h"
#include "engine/postgres/pgcopy.h"

#include "engine/error.h"
#include "engine/executioncount.h"

#include <vector>

namespace engine {

PostgresStatement::PostgresStatement(std::shared_ptr<PostgresSession> session, NumberedText text)
    : session_(std::move(session)), text_(std::make_shared<const NumberedText>(std::move(text))),
      commits_(commitsTransaction(text_->text))
{
    const PgResultHandle description = describe();
    parameterCount_ = libpq().PQnparams(description.get());
    shape_ = PgResultShape::describe(description.get());
    if (shape_.columns.empty() && isCopyStatement(text_->text))
        shape_ = PgResultShape::copyLines();
    session_->dropNotifications();
    // Each run parses the text again and so repeats what parsing said.
    session_->discardNotices();
}

namespace {

// The results of the commands sent in pipeline mode up to their Sync, the
// Sync's own left out. Fewer come when the connection fails on the way.
std::vector<PgResultHandle> resultsToSync(PGconn* conn)
{
    std::vector<PgResultHandle> results;
    bool ended = false; // the last call ended a command's results
    for (;;) {
        PgResultHandle result(libpq().PQgetResult(conn));
        if (!result) {
            if (ended || libpq().PQstatus(conn) != CONNECTION_OK)
                return results;
            ended = true;
            continue;
        }
        ended = false;
        if (libpq().PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC)
            return results;
        results.push_back(std::move(result));
    }
}

} // namespace

// Parse and Describe go together and end in one Sync, in libpq's pipeline
// mode: sent one after the other, each with a Sync of its own, a pooler
// could give them different server connections, and the description would
// be of another client's statement.
PgResultHandle PostgresStatement::describe()
{
    session_->beginCommand(false);
    session_->discardNotices();
    PGconn* conn = session_->conn();
    if (!libpq().PQenterPipelineMode(conn))
        throw session_->failure(nullptr);
    std::vector<PgResultHandle> results;
    if (libpq().PQsendPrepare(conn, "", text_->text.c_str(), 0, nullptr)
        && libpq().PQsendDescribePrepared(conn, "") && libpq().PQpipelineSync(conn))
        results = resultsToSync(conn);
    const bool left = libpq().PQexitPipelineMode(conn) == 1;
    // The Parse's failure is the one to tell; the Describe was then skipped.
    for (const PgResultHandle& result : results)
        if (libpq().PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw session_->failure(result.get(), text_.get());
    if (results.size() != 2 || !left)
        throw session_->failure(nullptr);
    return std::move(results.back());
}

void PostgresStatement::execute()
{
    outcome_ = RunOutcome{};
    const auto cursor = send();
    cursor->discardRest();
    outcome_ = outcomeOfTag(cursor->commandTag());
}

// A statement without rows runs to its end here, so the cursor comes back
// ended and the connection free.
std::unique_ptr<Cursor> PostgresStatement::open()
{
    outcome_ = RunOutcome{};
    auto cursor = send();
    if (returnsRows()) {
        cursor->awaitFirstRow();
    } else {
        cursor->discardRest();
        outcome_ = outcomeOfTag(cursor->commandTag());
    }
    return cursor;
}

std::unique_ptr<PostgresCursor> PostgresStatement::send()
{
    session_->beginCommand(commits_);
    session_->discardNotices();
    PGconn* conn = session_->conn();
    if (!libpq().PQsendQueryParams(conn, text_->text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw session_->failure(nullptr);
    countExecution();
    // Only fails when called at the wrong time; then rows just come whole.
    libpq().PQsetSingleRowMode(conn);
    return std::make_unique<PostgresCursor>(session_, shape_, text_);
}

} // namespace engine
