#pragma once

#include "engine/postgres/postgressession.h"

#include "engine/connection.h"

#include <memory>

namespace engine {

// A connection to a PostgreSQL server.
class PostgresConnection : public Connection {
public:
    explicit PostgresConnection(PgConnHandle conn);
    ~PostgresConnection() override;

    // Turns "?" placeholders into $1..$n and prepares the text on the server.
    std::unique_ptr<Statement> prepare(const std::string& text) override;
    std::vector<TextSpan> splitStatements(const std::string& text) const override;
    bool isOpen() const override { return session_->isOpen(); }
    void close() override { session_->close(); }
    void interrupt() override { session_->interrupt(); }
    void sever() override { session_->sever(); }
    Notices takeNotices() override { return session_->takeNotices(); }
    bool transactionLost() const override { return session_->transactionLost(); }

private:
    std::shared_ptr<PostgresSession> session_;
};

} // namespace engine
