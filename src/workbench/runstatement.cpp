#include "runstatement.h"

#include "db/query.h"

#include <QPlainTextEdit>

void runStatement(TQuery& query, const QPlainTextEdit& editor)
{
    (void)query;
    (void)editor;
}
