#pragma once

#include "db/connection/database.h"

#include <QObject>
#include <QTimer>

#include <QString>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

class ResultCache;

// Reads the rest of an open result into its cache on the connection's
// thread, batch by batch, while the window shows what has arrived: the
// engine releases the result (SQLite its read lock, PostgreSQL the
// connection) as soon as the last row is read. The reading stops at the end
// of the result, when the spill file reaches its budget (it goes on as the
// user asks for more), on Esc, or when the drain is stopped or destroyed.
// A failure is shown once by the error display; the rows read stay.
class ResultDrain : public QObject {
    Q_OBJECT
public:
    static constexpr int announceIntervalMs = 200;

    // engineFailure turns the engine's failures into the statement's.
    ResultDrain(TDatabase& database, ResultCache& cache, TDatabase::EngineFailure engineFailure);
    // Stops the reading; it ends on the connection's thread soon after.
    ~ResultDrain() override;

    // Starts reading in the background.
    void start();
    // Stops the reading at once: the batch being read is interrupted and
    // the result ends at the rows read.
    void stop();
    bool running() const;
    // Whether the reading was stopped (Esc, a failure, stop()) before the end.
    bool stopped() const;

    // Reads up to rows more rows now, unless the background reading runs
    // (their rows arrive by themselves). Waits for the engine; Esc stops.
    void readMore(std::size_t rows);
    // Waits for the background reading to end, then reads what is left of
    // the result, also past the spill budget. Esc stops the waiting and the
    // reading; the rows read stay.
    void readToEnd();

    // Runs job on the connection's thread in place of the background
    // reading, which ends after its batch and goes on afterwards from where
    // job left the result; job reads on through the cache itself. Waits for
    // the engine: Esc stops the reading as in readToEnd(), interrupting the
    // engine and setting stop, which job is to watch. The rows job read are
    // announced.
    using ReadJob = std::function<void(ResultCache& cache, const std::atomic<bool>& stop)>;
    void readWith(const ReadJob& job);

    // The error display's text for the failure that ended the reading, or empty.
    const QString& failure() const { return failure_; }

signals:
    // More rows are in the cache than were announced before (announced at
    // most every announceIntervalMs while rows arrive in the background).
    void rowsArrived();

private:
    struct Shared;
    // The reading loop, on the connection's thread.
    static void drain(const std::shared_ptr<Shared>& shared, bool pastBudget);
    void arrived();
    void ended();
    // Tells the connection's Esc watcher whether the background reading runs.
    void watchEscape(bool on);
    // Shows the failure that ended the background reading, unless shown.
    void showFailure();
    // Throws the failure that ended the reading, unless shown.
    void rethrowFailure();

    TDatabase& database_;
    std::shared_ptr<Shared> shared_;
    QString failure_;
    bool waiting_ = false; // in readMore() or readToEnd()
    bool watched_ = false; // the Esc watcher counts this background reading
    QTimer announceTimer_;
};
