#include "engine/postgres/libpq.h"

#include "engine/error.h"

#include <dlfcn.h>

#include <string>

namespace engine {

namespace {

// libpq's stable ABI: Debian's libpq5 package.
constexpr const char* libraryName = "libpq.so.5";

template <typename Function>
void bind(void* library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw Error(std::string("cannot load ") + libraryName + ": it has no " + name);
}

Libpq load()
{
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Error(std::string("cannot load ") + libraryName + ": " + dlerror());
    // Kept loaded for the rest of the program: its connections live until then.
    Libpq functions{};
    bind(library, functions.PQbinaryTuples, "PQbinaryTuples");
    bind(library, functions.PQcancel, "PQcancel");
    bind(library, functions.PQclear, "PQclear");
    bind(library, functions.PQcmdStatus, "PQcmdStatus");
    bind(library, functions.PQconnectPoll, "PQconnectPoll");
    bind(library, functions.PQconnectStartParams, "PQconnectStartParams");
    bind(library, functions.PQconninfo, "PQconninfo");
    bind(library, functions.PQconninfoFree, "PQconninfoFree");
    bind(library, functions.PQenterPipelineMode, "PQenterPipelineMode");
    bind(library, functions.PQerrorMessage, "PQerrorMessage");
    bind(library, functions.PQexitPipelineMode, "PQexitPipelineMode");
    bind(library, functions.PQfinish, "PQfinish");
    bind(library, functions.PQfname, "PQfname");
    bind(library, functions.PQfreeCancel, "PQfreeCancel");
    bind(library, functions.PQfreemem, "PQfreemem");
    bind(library, functions.PQftype, "PQftype");
    bind(library, functions.PQgetCancel, "PQgetCancel");
    bind(library, functions.PQgetCopyData, "PQgetCopyData");
    bind(library, functions.PQgetResult, "PQgetResult");
    bind(library, functions.PQgetisnull, "PQgetisnull");
    bind(library, functions.PQgetlength, "PQgetlength");
    bind(library, functions.PQgetvalue, "PQgetvalue");
    bind(library, functions.PQhost, "PQhost");
    bind(library, functions.PQnfields, "PQnfields");
    bind(library, functions.PQnotifies, "PQnotifies");
    bind(library, functions.PQnparams, "PQnparams");
    bind(library, functions.PQntuples, "PQntuples");
    bind(library, functions.PQport, "PQport");
    bind(library, functions.PQpipelineSync, "PQpipelineSync");
    bind(library, functions.PQputCopyEnd, "PQputCopyEnd");
    bind(library, functions.PQresultErrorField, "PQresultErrorField");
    bind(library, functions.PQresultErrorMessage, "PQresultErrorMessage");
    bind(library, functions.PQresultStatus, "PQresultStatus");
    bind(library, functions.PQsendDescribePrepared, "PQsendDescribePrepared");
    bind(library, functions.PQsendPrepare, "PQsendPrepare");
    bind(library, functions.PQsendQueryParams, "PQsendQueryParams");
    bind(library, functions.PQsetNoticeReceiver, "PQsetNoticeReceiver");
    bind(library, functions.PQsetSingleRowMode, "PQsetSingleRowMode");
    bind(library, functions.PQsocket, "PQsocket");
    bind(library, functions.PQstatus, "PQstatus");
    bind(library, functions.PQtransactionStatus, "PQtransactionStatus");
    bind(library, functions.PQunescapeBytea, "PQunescapeBytea");
    return functions;
}

} // namespace

const Libpq& libpq()
{
    static const Libpq functions = load();
    return functions;
}

} // namespace engine
