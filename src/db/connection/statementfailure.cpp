#include "db/connection/statementfailure.h"

#include "db/connection/parametermarkers.h"
#include "db/connection/statementplace.h"
#include "db/connection/textplace.h"

#include "engine/error.h"

namespace {

// PostgreSQL's SQLSTATE for a syntax error.
constexpr const char* syntaxError = "42601";

} // namespace

DatabaseError statementFailure(const engine::Error& failure, const QStringList& lines,
                               const ParameterMarkers& sent, StatementPlace origin)
{
    QString message = QString::fromUtf8(failure.what());
    // A PostgreSQL cast "x::int" reaches the server as "x:int".
    if (failure.sqlState() == syntaxError && sent.doubledColons > 0)
        message = atFirstLineEnd(
            message, QStringLiteral("\nEach \"::\" outside quotes reached the server as one colon; "
                                    "write a cast as CAST(x AS type) or as x::::type."));
    if (!failure.statementOffset())
        return DatabaseError(message);
    const StatementPlace place =
        inWholeText(origin, placeInStatement(lines, sent, *failure.statementOffset()));
    return DatabaseError(withPlace(message, place), place);
}
