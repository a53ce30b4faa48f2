#include "engine/postgres/postgresconnection.h"

#include "engine/postgres/pgstatements.h"
#include "engine/postgres/placeholders.h"
#include "engine/postgres/postgresstatement.h"

namespace engine {

PostgresConnection::PostgresConnection(PgConnHandle conn)
    : session_(std::make_shared<PostgresSession>(std::move(conn)))
{
}

PostgresConnection::~PostgresConnection()
{
    close();
}

std::vector<TextSpan> PostgresConnection::splitStatements(const std::string& text) const
{
    return postgresStatements(text);
}

std::unique_ptr<Statement> PostgresConnection::prepare(const std::string& text)
{
    return std::make_unique<PostgresStatement>(session_, numberPlaceholders(text));
}

} // namespace engine
