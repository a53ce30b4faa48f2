#include "engine/postgres/pgconnectparameters.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <string_view>

namespace engine {

namespace {

struct KeywordOf {
    std::string_view parameter;
    const char* keyword; // null: the driver handles it itself
};

// The definition's parameters and the libpq keywords they become.
constexpr KeywordOf keywordsOf[] = {
    {"SERVER NAME", "host"},
    {"PORT", "port"},
    {"DATABASE NAME", "dbname"},
    {"USER NAME", "user"},
    {"SSL MODE", "sslmode"},
    {"SSL ROOT CERT", "sslrootcert"},
    {"SSL CERT", "sslcert"},
    {"SSL KEY", "sslkey"},
    {"TARGET SESSION ATTRS", "target_session_attrs"},
    {"CONNECT TIMEOUT", "connect_timeout"},
    {"SERVICE", "service"},
    {"APPLICATION NAME", "application_name"},
    {"OPTIONS", "options"},
    {"STATEMENT TIMEOUT", nullptr},
};

std::string definitionPlace(const Definition& definition)
{
    return "database " + quotedValue(definition.name) + " (" + shortenedValue(definition.origin) + ")";
}

const KeywordOf& keywordOf(const Definition& definition, const std::string& parameter)
{
    for (const auto& k : keywordsOf)
        if (Parameters::sameName(k.parameter, parameter))
            return k;
    throw Error(definitionPlace(definition) + ": the POSTGRESQL driver has no parameter "
                + quotedValue(parameter));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// STATEMENT TIMEOUT as PostgreSQL's statement_timeout takes it: whole
// seconds, or a whole number with one of the server's time units. Empty
// when it is off (empty or zero).
std::string statementTimeout(const Definition& definition, std::string_view value)
{
    if (value.empty())
        return {};
    std::size_t digits = 0;
    while (digits < value.size() && isDigit(value[digits]))
        ++digits;
    const std::string_view number = value.substr(0, digits);
    const std::string_view unit = value.substr(digits);
    if (digits == 0 || !(unit.empty() || unit == "ms" || unit == "s" || unit == "min" || unit == "h" || unit == "d"))
        throw Error(definitionPlace(definition) + ": STATEMENT TIMEOUT " + quotedValue(value)
                    + " is neither whole seconds nor a whole number with ms, s, min, h or d");
    if (number.find_first_not_of('0') == std::string_view::npos)
        return {};
    return std::string(number) + std::string(unit.empty() ? "s" : unit);
}

} // namespace

void ConnectParameters::add(const char* keyword, const char* value)
{
    if (!keywords_.empty() && !keywords_.back()) {
        keywords_.pop_back();
        values_.pop_back();
    }
    keywords_.push_back(keyword);
    values_.push_back(value);
}

void ConnectParameters::addOwned(const char* keyword, std::string value)
{
    owned_.push_back(std::move(value));
    add(keyword, owned_.back().c_str());
}

const char* const* ConnectParameters::keywords()
{
    terminate();
    return keywords_.data();
}

const char* const* ConnectParameters::values()
{
    terminate();
    return values_.data();
}

void ConnectParameters::terminate()
{
    if (keywords_.empty() || keywords_.back()) {
        keywords_.push_back(nullptr);
        values_.push_back(nullptr);
    }
}

ConnectParameters connectParametersOf(const Definition& definition, const Credentials* credentials)
{
    ConnectParameters params;
    // A fallback: the definition's APPLICATION NAME, a service's or
    // PGAPPNAME come before it.
    params.add("fallback_application_name", "tarnwick");
    params.add("client_encoding", "UTF8");
    // A peer that stops answering fails a wait within about 25 s.
    params.add("keepalives", "1");
    params.add("keepalives_idle", "10");
    params.add("keepalives_interval", "5");
    params.add("keepalives_count", "3");
    params.add("tcp_user_timeout", "30000"); // also when sent data stays unacknowledged

    std::string timeout;
    const char* options = nullptr;
    for (const auto& [name, value] : definition.parameters.entries()) {
        const KeywordOf& k = keywordOf(definition, name);
        if (!k.keyword)
            timeout = statementTimeout(definition, value);
        else if (std::string_view(k.keyword) == "options")
            options = value.c_str();
        else
            params.add(k.keyword, value.c_str());
    }
    // The server's own options come after the timeout, so that a -c
    // statement_timeout of OPTIONS wins.
    if (!timeout.empty())
        params.addOwned("options", "-c statement_timeout=" + timeout
                                       + (options && *options ? std::string(" ") + options : std::string()));
    else if (options)
        params.add("options", options);

    if (credentials) {
        if (!credentials->userName.empty())
            params.add("user", credentials->userName.c_str());
        // Empty, it is no password: libpq looks in the password file.
        params.add("password", credentials->password.c_str());
    }
    return params;
}

} // namespace engine
