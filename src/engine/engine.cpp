#include "engine/engine.h"

#include "engine/drivers.h"

#include <cassert>

namespace engine {

std::unique_ptr<Connection> connect(const Config& config, const std::string& name,
                                    const Parameters& overrides, const Credentials* credentials,
                                    const std::atomic<bool>* stop)
{
    const Definition definition = config.find(name).mergedWith(overrides);
    // find() returns only definitions whose driver it knows.
    const Driver* driver = findDriver(definition.driver);
    assert(driver);
    return driver->connect(definition, credentials, stop);
}

bool needsLogin(const Definition& definition)
{
    return definition.parameters.has("USER NAME");
}

} // namespace engine
