#pragma once

#include "engine/connection.h"
#include "engine/credentials.h"
#include "engine/definition.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// A parameter of a driver and the value a definition has when it does not
// configure it. A null default leaves the parameter out: USER NAME, whose
// presence asks for a login on every connect.
struct DriverParameter {
    const char* name;
    const char* defaultValue;
};

// Opens a connection for a definition of the driver. Credentials are used
// for this connect only; setting *stop from another thread ends a connect
// that waits for a server.
using ConnectFunction = std::unique_ptr<Connection> (*)(const Definition& definition,
                                                         const Credentials* credentials,
                                                         const std::atomic<bool>* stop);

// A driver as a definition's DRIVER names it: the parameters it knows and how
// it connects.
struct Driver {
    const char* name; // upper case
    std::span<const DriverParameter> parameters;
    ConnectFunction connect;

    bool knows(std::string_view parameter) const;
    // The parameters' names, separated by commas.
    std::string parameterList() const;
};

// The driver called name (upper case), or nullptr when there is none.
const Driver* findDriver(std::string_view name);

// The drivers' names joined by conjunction: "SQLITE and POSTGRESQL".
std::string driverNames(std::string_view conjunction);

} // namespace engine
