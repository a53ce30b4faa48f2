#pragma once

#include "engine/postgres/postgrescursor.h"
#include "engine/postgres/postgressession.h"

#include "engine/statement.h"

#include <memory>
#include <string>

namespace engine {

// A statement prepared on the server as the unnamed prepared statement.
// When another statement has taken that place since, running prepares this
// one's text again first.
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
    void prepare();
    // Sends the statement to run, with rows to come one at a time.
    std::unique_ptr<PostgresCursor> send();

    std::shared_ptr<PostgresSession> session_;
    std::shared_ptr<const NumberedText> text_;
    std::uint64_t preparation_ = 0;
    int parameterCount_ = 0;
    PgResultShape shape_;
    RunOutcome outcome_;
};

} // namespace engine
