#include "db/editor/editorscript.h"

#include "db/connection/database.h"
#include "db/connection/memotext.h"
#include "db/connection/query.h"
#include "db/connection/textplace.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

bool beginsWithBlank(const QString& text)
{
    return !text.isEmpty() && (text.front() == u' ' || text.front() == u'\t');
}

// Characters [from, to) of text as given: one statement when they hold no
// more, else their statements.
Script scriptOf(TQuery& query, const QString& text, qsizetype from, qsizetype to)
{
    const QString part = text.mid(from, to - from);
    Script script{splitScript(query.openDatabase(), text, from, to), beginsWithBlank(part)};
    if (script.statements.size() <= 1)
        script.statements = {{part, from, to, placeOfIndex(text, from)}};
    return script;
}

} // namespace

Script wholeScript(TQuery& query, const QPlainTextEdit& editor)
{
    const QString text = memoText(editor);
    return scriptOf(query, text, 0, text.size());
}

Script scriptAtCursor(TQuery& query, const QPlainTextEdit& editor)
{
    const QString text = memoText(editor);
    const QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection())
        return scriptOf(query, text, cursor.selectionStart(), cursor.selectionEnd());
    Script script = scriptOf(query, text, 0, text.size());
    if (script.statements.size() > 1) {
        const ScriptStatement statement = script.statements.at(statementAt(script.statements, cursor.position()));
        script = Script{{statement}, false};
    }
    return script;
}
