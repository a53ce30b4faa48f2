#include "runstatement.h"

#include "db/query.h"
#include "db/sqltext.h"

#include <QPlainTextEdit>

void runStatement(TQuery& query, const QPlainTextEdit& editor)
{
    query.close();
    query.setSqlText(editor.toPlainText());
    const QString probe = sqltext::foldAsciiCapitals(editor.toPlainText());
    if (probe.contains(QStringLiteral("select")))
        query.open();
    else
        query.execSql();
}
