#pragma once

#include "engine/postgres/postgrescursor.h"
#include "engine/postgres/postgressession.h"

#include "engine/statement.h"

#include <memory>
#include <string>

namespace engine {

// A statement checked and described by the server when prepared, and sent
// whole (parsed, bound and run in one round trip ending in one Sync) each
// time it runs. Nothing relies on a prepared statement staying on the
// server between round trips: a pooler in transaction or statement mode may
// give each round trip another server connection.
class PostgresStatement : public Statement {
public:
    // Prepares text (with $n parameters); throws Error with the server's
    // message, placed in the text before numbering, when it does not prepare.
    PostgresStatement(std::shared_ptr<PostgresSession> session, NumberedText text);

    int parameterCount() const override { return parameterCount_; }
    std::string parameterName(int index) const override { return "$" + std::to_string(index); }
    bool returnsRows() const override { return !shape_.columns.empty(); }
    void execute() override;
    std::unique_ptr<Cursor> open() override;
    RunOutcome outcome() const override { return outcome_; }

private:
    // The server's description of the text as the unnamed statement.
    PgResultHandle describe();
    // Sends the statement to run, with rows to come one at a time.
    std::unique_ptr<PostgresCursor> send();

    std::shared_ptr<PostgresSession> session_;
    std::shared_ptr<const NumberedText> text_;
    bool commits_ = false;
    int parameterCount_ = 0;
    PgResultShape shape_;
    RunOutcome outcome_;
};

} // namespace engine
