#pragma once

#include <QString>
#include <QStringList>

// The statements run, kept in a file of the user's shared by every program
// that runs: one entry per statement, the oldest first, at most maxEntries.
// Appending holds a lock, so programs writing at once lose nothing.
class StatementHistory {
public:
    static constexpr int maxEntries = 1000;

    // TARNWICK_HISTORY when set (empty: no history), else
    // $XDG_STATE_HOME/tarnwick/history (~/.local/state/tarnwick/history).
    static QString defaultFile();

    // Whether a statement is worth keeping: not one that begins with a blank
    // (as shells keep such lines out), nor one that sets a password.
    static bool isKept(const QString& statement);

    explicit StatementHistory(QString fileName = defaultFile());

    bool enabled() const { return !fileName_.isEmpty(); }
    const QString& fileName() const { return fileName_; }

    // Appends the statements in order, each without its blanks at the end,
    // but those not to be kept and a repeat of the entry before; the oldest
    // entries go beyond maxEntries. One lock and one write for them all. The
    // file is made 0600 and its folder 0700. A failure is kept for
    // takeFailure(), never thrown.
    void add(const QStringList& statements);
    void add(const QString& statement) { add(QStringList{statement}); }

    // The entries as the file holds them now, the oldest first; none when it
    // cannot be read.
    QStringList entries() const;

    // Why the file could not be written, told once: the first failure, then
    // empty for the rest of this history's life.
    QString takeFailure();

private:
    QString fileName_;
    QString failure_;
    bool failureTold_ = false;
};
