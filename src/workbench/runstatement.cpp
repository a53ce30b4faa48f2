#include "workbench/runstatement.h"

#include "db/connection/query.h"
#include "db/connection/scriptrun.h"
#include "db/connection/sqltext.h"
#include "db/editor/editorscript.h"

namespace {

// Opens the query's statement when its text contains "select", executes it otherwise.
void openOrExecute(TQuery& query)
{
    const QString probe = sqltext::foldAsciiCapitals(query.sql().join(u'\n'));
    if (probe.contains(QStringLiteral("select")))
        query.open();
    else
        query.execSql();
}

} // namespace

void runStatement(TQuery& query, const QPlainTextEdit& editor, StatementHistory& history)
{
    query.close();
    const Script script = wholeScript(query, editor);
    runScript(query, script, openOrExecute, history);
}

void runStatementAtCursor(TQuery& query, const QPlainTextEdit& editor, StatementHistory& history)
{
    query.close();
    const Script script = scriptAtCursor(query, editor);
    runScript(query, script, openOrExecute, history);
}
