#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class StatementHistory;

// Steps the editor's text back and forth through the history, as a shell's
// Up and Down do: older() replaces the text by the entry before, newer() by
// the one after, and past the newest comes back what was typed. With text
// typed, only the entries that begin with it are stepped through. Editing
// the text, or running it, starts the stepping anew from what it then holds.
class HistoryBrowser : public QObject {
    Q_OBJECT
public:
    HistoryBrowser(QPlainTextEdit& editor, StatementHistory& history);

    void older();
    void newer();
    // The history has changed: the next step reads it again.
    void restart();

private:
    // Starts stepping from the editor's text unless it is what a step put there.
    void follow();
    void show(qsizetype position);

    QPointer<QPlainTextEdit> editor_;
    StatementHistory& history_;
    QString typed_;        // what the stepping started from
    QStringList matches_;  // the entries that begin with it, the oldest first
    qsizetype position_ = -1; // in matches_; matches_.size() for typed_; -1 before a start
    QString shown_;        // what the last step put into the editor
};
