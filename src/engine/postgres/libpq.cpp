#include "engine/postgres/libpq.h"

#include "engine/posix/loadedlibrary.h"

namespace engine {

namespace {

// libpq's stable ABI: Debian's libpq5 package.
constexpr const char* libraryName = "libpq.so.5";

Libpq load()
{
    const LoadedLibrary library(libraryName);
    Libpq functions{};
    library.bind(functions.PQbinaryTuples, "PQbinaryTuples");
    library.bind(functions.PQcancel, "PQcancel");
    library.bind(functions.PQclear, "PQclear");
    library.bind(functions.PQcmdStatus, "PQcmdStatus");
    library.bind(functions.PQconnectPoll, "PQconnectPoll");
    library.bind(functions.PQconnectStartParams, "PQconnectStartParams");
    library.bind(functions.PQconninfo, "PQconninfo");
    library.bind(functions.PQconninfoFree, "PQconninfoFree");
    library.bind(functions.PQenterPipelineMode, "PQenterPipelineMode");
    library.bind(functions.PQerrorMessage, "PQerrorMessage");
    library.bind(functions.PQexitPipelineMode, "PQexitPipelineMode");
    library.bind(functions.PQfinish, "PQfinish");
    library.bind(functions.PQfname, "PQfname");
    library.bind(functions.PQfreeCancel, "PQfreeCancel");
    library.bind(functions.PQfreemem, "PQfreemem");
    library.bind(functions.PQftype, "PQftype");
    library.bind(functions.PQgetCancel, "PQgetCancel");
    library.bind(functions.PQgetCopyData, "PQgetCopyData");
    library.bind(functions.PQgetResult, "PQgetResult");
    library.bind(functions.PQgetisnull, "PQgetisnull");
    library.bind(functions.PQgetlength, "PQgetlength");
    library.bind(functions.PQgetvalue, "PQgetvalue");
    library.bind(functions.PQhost, "PQhost");
    library.bind(functions.PQnfields, "PQnfields");
    library.bind(functions.PQnotifies, "PQnotifies");
    library.bind(functions.PQnparams, "PQnparams");
    library.bind(functions.PQntuples, "PQntuples");
    library.bind(functions.PQport, "PQport");
    library.bind(functions.PQpipelineSync, "PQpipelineSync");
    library.bind(functions.PQputCopyEnd, "PQputCopyEnd");
    library.bind(functions.PQresultErrorField, "PQresultErrorField");
    library.bind(functions.PQresultErrorMessage, "PQresultErrorMessage");
    library.bind(functions.PQresultStatus, "PQresultStatus");
    library.bind(functions.PQsendDescribePrepared, "PQsendDescribePrepared");
    library.bind(functions.PQsendPrepare, "PQsendPrepare");
    library.bind(functions.PQsendQueryParams, "PQsendQueryParams");
    library.bind(functions.PQsetNoticeReceiver, "PQsetNoticeReceiver");
    library.bind(functions.PQsetSingleRowMode, "PQsetSingleRowMode");
    library.bind(functions.PQsocket, "PQsocket");
    library.bind(functions.PQstatus, "PQstatus");
    library.bind(functions.PQtransactionStatus, "PQtransactionStatus");
    library.bind(functions.PQunescapeBytea, "PQunescapeBytea");
    return functions;
}

} // namespace

const Libpq& libpq()
{
    static const Libpq functions = load();
    return functions;
}

} // namespace engine
