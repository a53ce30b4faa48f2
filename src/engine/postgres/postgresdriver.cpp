#include "postgresdriver.h"

#include "engine/error.h"

namespace engine {

// Placeholder until the driver lands.
std::unique_ptr<Connection> connectPostgres(const Definition&, const Credentials*)
{
    throw Error("the PostgreSQL driver is not built yet");
}

} // namespace engine
