#pragma once

#include "engine/credentials.h"
#include "engine/definition.h"

#include <deque>
#include <string>
#include <vector>

namespace engine {

// Null-terminated keyword and value arrays for PQconnectStartParams. Values
// given as pointers are not copied: those of the definition and the
// credentials stay where they are, so the password exists in no object of
// ours beyond the caller's. Values the driver makes itself are kept here.
class ConnectParameters {
public:
    void add(const char* keyword, const char* value);
    void addOwned(const char* keyword, std::string value);
    const char* const* keywords();
    const char* const* values();

private:
    void terminate();
    std::vector<const char*> keywords_;
    std::vector<const char*> values_;
    std::deque<std::string> owned_; // stays in place as it grows
};

// The libpq keywords and values for a POSTGRESQL definition: the driver's
// fixed settings, then the definition's parameters, then the login. Throws
// Error for a parameter the driver does not know and for a STATEMENT
// TIMEOUT that is not a duration.
ConnectParameters connectParametersOf(const Definition& definition, const Credentials* credentials);

} // namespace engine
