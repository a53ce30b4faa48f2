#include "engine/postgres/pgcopy.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgfirstword.h"

namespace engine {

const char* const copyInRefusal =
    "COPY FROM STDIN needs data that Tarnwick does not send; load the rows with INSERT, or with "
    "COPY FROM a file on the server";

bool isCopyStatement(std::string_view text)
{
    return firstWordIs(text, "copy");
}

bool endCopyIn(PGconn* conn)
{
    return libpq().PQputCopyEnd(conn, copyInRefusal) == 1;
}

bool skipCopyOut(PGconn* conn)
{
    for (;;) {
        char* line = nullptr;
        const int size = libpq().PQgetCopyData(conn, &line, 0);
        if (line)
            libpq().PQfreemem(line);
        if (size == -1)
            return true;
        if (size < 0)
            return false;
    }
}

} // namespace engine
