#include "workbench/runstatement.h"

#include "db/connection/memotext.h"
#include "db/connection/query.h"
#include "db/connection/sqltext.h"

void runStatement(TQuery& query, const QPlainTextEdit& editor)
{
    const QString text = memoText(editor);
    query.close();
    query.setSqlText(text);
    const QString probe = sqltext::foldAsciiCapitals(text);
    if (probe.contains(QStringLiteral("select")))
        query.open();
    else
        query.execSql();
}
