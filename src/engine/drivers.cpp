#include "engine/drivers.h"

#include "engine/parameters.h"
#include "engine/postgres/postgresdriver.h"
#include "engine/sqlite/sqlitedriver.h"

#include <array>

namespace engine {

namespace {

// CODE PAGE is the 8-bit code page of the table files in the directory that
// do not name their own; empty leaves each format to its usual one (CSV
// CP1251, dBase and Paradox CP866).
constexpr std::array sqliteParameters{DriverParameter{"PATH", ""},
                                      DriverParameter{"DATABASE NAME", ""},
                                      DriverParameter{"CODE PAGE", ""}};
// Empty values leave libpq to its own defaults (a service, the environment,
// then built in); the driver's own defaults (APPLICATION NAME tarnwick,
// CONNECT TIMEOUT 10) apply only where none of those gives a value, so that
// they never hide a service's.
constexpr std::array postgresParameters{
    DriverParameter{"SERVER NAME", ""}, DriverParameter{"PORT", ""},
    DriverParameter{"DATABASE NAME", ""}, DriverParameter{"USER NAME", nullptr},
    DriverParameter{"SSL MODE", ""}, DriverParameter{"SSL ROOT CERT", ""},
    DriverParameter{"SSL CERT", ""}, DriverParameter{"SSL KEY", ""},
    DriverParameter{"TARGET SESSION ATTRS", ""}, DriverParameter{"CONNECT TIMEOUT", ""},
    DriverParameter{"STATEMENT TIMEOUT", ""}, DriverParameter{"SERVICE", ""},
    DriverParameter{"APPLICATION NAME", ""}, DriverParameter{"OPTIONS", ""}};

// SQLite asks for no login and never waits for a server.
std::unique_ptr<Connection> connectSqliteDefinition(const Definition& definition, const Credentials*,
                                                    const std::atomic<bool>* stop)
{
    return connectSqlite(definition, stop);
}

const std::array drivers{
    Driver{"SQLITE", sqliteParameters, &connectSqliteDefinition},
    Driver{"POSTGRESQL", postgresParameters, &connectPostgres},
};

} // namespace

bool Driver::knows(std::string_view parameter) const
{
    for (const DriverParameter& p : parameters)
        if (Parameters::sameName(parameter, p.name))
            return true;
    return false;
}

std::string Driver::parameterList() const
{
    std::string list;
    for (const DriverParameter& p : parameters)
        list += (list.empty() ? "" : ", ") + std::string(p.name);
    return list;
}

const Driver* findDriver(std::string_view name)
{
    for (const Driver& driver : drivers)
        if (name == driver.name)
            return &driver;
    return nullptr;
}

std::string driverNames(std::string_view conjunction)
{
    std::string names;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        if (i > 0)
            names += i + 1 == drivers.size() ? " " + std::string(conjunction) + " " : ", ";
        names += drivers[i].name;
    }
    return names;
}

} // namespace engine
