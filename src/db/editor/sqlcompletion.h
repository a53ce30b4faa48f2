#pragma once

#include "db/editor/completioncatalog.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QCompleter;
class QPlainTextEdit;
class TDatabase;
class TQuery;

// Ctrl+Space in the editor: completes the word before the cursor from the
// tables of the database, the columns of the tables the text names (after
// FROM, JOIN, UPDATE and INTO, or before a dot: a table or its alias) and
// the engine's keywords. One match completes at once; several open a list
// that Return accepts and Esc closes. A name that needs quotes gets them.
// The catalog is read on the connection's thread the first time, while the
// window goes on, and kept until the connection changes or a statement
// without a result runs (it may have changed the tables); a folder's
// table's columns are read the same way when the text first names it, so
// that only the files the statement uses are read.
class SqlCompletion : public QObject {
    Q_OBJECT
public:
    SqlCompletion(QPlainTextEdit& editor, TDatabase& database, TQuery& query);

    void complete();
    QCompleter* completer() const { return completer_; }

protected:
    // Return and Enter on the list accept its current name, Esc closes it;
    // the completer would hand them to the editor first, which takes them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void catalogRead(std::optional<CompletionCatalog> catalog);
    void readColumns(const QList<qsizetype>& tables);
    void wait();
    bool unchangedSinceWaiting() const;
    void settle();
    void offer();
    void insert(const QString& name);

    QPointer<QPlainTextEdit> editor_;
    QPointer<TDatabase> database_;
    QCompleter* completer_;
    std::optional<CompletionCatalog> catalog_;
    bool readingCatalog_ = false; // a catalog asked for and not yet here
    int readingColumns_ = 0;      // columns asked for and not yet here
    int generation_ = 0;     // of catalog_: one more each time it is read or forgotten
    bool waiting_ = false;   // a Ctrl+Space waits for the catalog
    int waitingRevision_ = 0; // the editor's text and cursor when it was pressed
    int waitingPosition_ = 0;
    qsizetype wordStart_ = 0; // what an accepted name replaces, up to the cursor
};
