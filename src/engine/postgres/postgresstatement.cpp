#include "engine/postgres/postgresstatement.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgcommandtag.h"
#include "engine/postgres/pgcopy.h"

#include "engine/error.h"
#include "engine/executioncount.h"

namespace engine {

static void expectStatus(PostgresSession& session, const PgResultHandle& result,
                         ExecStatusType status, const NumberedText& text)
{
    if (!result || libpq().PQresultStatus(result.get()) != status)
        throw session.failure(result.get(), &text);
}

PostgresStatement::PostgresStatement(std::shared_ptr<PostgresSession> session, NumberedText text)
    : session_(std::move(session)), text_(std::make_shared<const NumberedText>(std::move(text)))
{
    prepare();
    const PgResultHandle description(libpq().PQdescribePrepared(session_->conn(), ""));
    expectStatus(*session_, description, PGRES_COMMAND_OK, *text_);
    parameterCount_ = libpq().PQnparams(description.get());
    shape_ = PgResultShape::describe(description.get());
    if (shape_.columns.empty() && isCopyStatement(text_->text))
        shape_ = PgResultShape::copyLines();
    session_->dropNotifications();
}

void PostgresStatement::prepare()
{
    session_->checkReady();
    const PgResultHandle result(libpq().PQprepare(session_->conn(), "", text_->text.c_str(), 0, nullptr));
    expectStatus(*session_, result, PGRES_COMMAND_OK, *text_);
    preparation_ = session_->notePreparation();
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
    if (!session_->holdsPreparation(preparation_))
        prepare();
    session_->checkReady();
    PGconn* conn = session_->conn();
    if (!libpq().PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, 0))
        throw session_->failure(nullptr);
    countExecution();
    // Only fails when called at the wrong time; then rows just come whole.
    libpq().PQsetSingleRowMode(conn);
    return std::make_unique<PostgresCursor>(session_, shape_, text_);
}

} // namespace engine
