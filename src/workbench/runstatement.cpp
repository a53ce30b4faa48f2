#include "runstatement.h"

#include "db/memotext.h"
#include "db/query.h"
#include "db/sqltext.h"

void runStatement(TQuery& query, const QPlainTextEdit& editor)
{
    query.close();
    query.setSqlText(memoText(editor));
    const QString probe = sqltext::foldAsciiCapitals(memoText(editor));
    if (probe.contains(QStringLiteral("select")))
        query.open();
    else
        query.execSql();
}
