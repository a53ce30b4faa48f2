#include "engine/engine.h"

#include "engine/error.h"
#include "engine/quotedvalue.h"
#include "engine/postgres/postgresdriver.h"
#include "engine/sqlite/sqlitedriver.h"

namespace engine {

std::unique_ptr<Connection> connect(const Config& config, const std::string& name,
                                    const Parameters& overrides, const Credentials* credentials,
                                    const std::atomic<bool>* stop)
{
    const Definition definition = config.find(name).mergedWith(overrides);
    if (definition.driver == "SQLITE")
        return connectSqlite(definition);
    if (definition.driver == "POSTGRESQL")
        return connectPostgres(definition, credentials, stop);
    throw Error("database definition " + quotedValue(definition.name) + " ("
                + shortenedValue(definition.origin) + ") has the unknown driver "
                + quotedValue(definition.driver));
}

bool needsLogin(const Definition& definition)
{
    return definition.parameters.has("USER NAME");
}

} // namespace engine
