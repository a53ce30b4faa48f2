#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>

class TQuery;

// Saves the open result of a query to a file: the rows read and the rest of
// the result, read on from the open cursor on the connection's thread (the
// statement does not run again). The window's thread waits meanwhile, as it
// does for Ctrl+End: the window stays alive and Esc stops the saving, which
// then leaves no file. `.tsv` and `.tab` files are tab-separated, any other
// comma-separated.
class ResultSave : public QObject {
    Q_OBJECT
public:
    static constexpr int progressIntervalMs = 200;

    enum class Outcome { Saved, Stopped };

    explicit ResultSave(QObject* parent = nullptr);

    // Throws DatabaseError unless query has a result that can be saved
    // whole: open, and its reading neither stopped (Esc) nor failed before
    // its end, since the rows read would then pass for all of them.
    static void checkSavable(TQuery& query);
    // Writes the whole result of query to fileName (checkSavable first).
    // A failure throws DatabaseError and leaves a file of that name as it was.
    Outcome save(TQuery& query, const QString& fileName);

    // Rows written by the saving that runs, or by the last one.
    qint64 rowsWritten() const { return qint64(written_.load()); }

signals:
    void started();
    // Rows written so far, at most every progressIntervalMs.
    void progressed(qint64 rows);
    // The saving ended: saved, stopped or failed.
    void saved(qint64 rows, const QString& fileName);
    void stopped(qint64 rows);
    void failed(qint64 rows);

private:
    std::atomic<std::uint64_t> written_{0};
    QTimer progressTimer_;
};
