#include "db/connection/resultdrain.h"

#include "db/connection/database.h"
#include "db/connection/errordisplay.h"
#include "db/connection/errormessage.h"
#include "engine/error.h"
#include "engine/results/resultcache.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

// What the window's thread and the connection's thread share; the drain
// object may go while its reading still ends.
struct ResultDrain::Shared {
    ResultCache* cache = nullptr;
    TDatabase::EngineFailure engineFailure;
    std::atomic<bool> stopped{false};
    std::atomic<bool> running{false};
    std::atomic<bool> held{false}; // the background reading is to give way
    std::atomic<bool> announcing{false}; // a rowsArrived is on its way

    std::mutex mutex;
    ResultDrain* owner = nullptr; // null once the drain object is gone

    // Runs what on the window's thread, unless the drain object went.
    void toOwner(void (ResultDrain::*what)())
    {
        const std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, what, Qt::QueuedConnection);
    }
    // Keeps the failure for the window's thread, which shows it once.
    void fail(std::exception_ptr failed)
    {
        const std::lock_guard lock(mutex);
        failure = std::move(failed);
        if (owner)
            QMetaObject::invokeMethod(owner, &ResultDrain::showFailure, Qt::QueuedConnection);
    }
    std::exception_ptr takeFailure()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(failure, nullptr);
    }
    std::exception_ptr failure;
};

ResultDrain::ResultDrain(TDatabase& database, ResultCache& cache, TDatabase::EngineFailure engineFailure)
    : database_(database), shared_(std::make_shared<Shared>())
{
    shared_->cache = &cache;
    shared_->engineFailure = std::move(engineFailure);
    shared_->owner = this;
    announceTimer_.setSingleShot(true);
    announceTimer_.setInterval(announceIntervalMs);
    connect(&announceTimer_, &QTimer::timeout, this, &ResultDrain::rowsArrived);
    connect(&database_.escapeWatch(), &EngineCancel::stopReading, this, &ResultDrain::stop);
}

ResultDrain::~ResultDrain()
{
    stop();
    watchEscape(false);
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void ResultDrain::drain(const std::shared_ptr<Shared>& shared, bool pastBudget)
{
    ResultCache& cache = *shared->cache;
    try {
        while (!shared->stopped && !shared->held && !cache.atEnd() && (pastBudget || !cache.spillFull())) {
            cache.fetchBatch();
            if (!shared->announcing.exchange(true))
                shared->toOwner(&ResultDrain::arrived);
        }
    } catch (const engine::Error& e) {
        if (!shared->stopped)
            shared->fail(std::make_exception_ptr(shared->engineFailure(e)));
    } catch (...) {
        if (!shared->stopped)
            shared->fail(std::current_exception());
    }
    shared->running = false;
    shared->toOwner(&ResultDrain::ended);
}

void ResultDrain::start()
{
    if (shared_->stopped || shared_->cache->atEnd())
        return;
    shared_->running = true;
    watchEscape(true);
    database_.postToConnection([shared = shared_] { drain(shared, false); });
}

void ResultDrain::stop()
{
    if (shared_->stopped.exchange(true))
        return;
    if (shared_->running)
        database_.interruptConnection();
}

bool ResultDrain::running() const
{
    return shared_->running;
}

bool ResultDrain::stopped() const
{
    return shared_->stopped || !failure_.isEmpty();
}

void ResultDrain::readMore(std::size_t rows)
{
    if (running() || shared_->stopped)
        return;
    ResultCache& cache = *shared_->cache;
    const QScopedValueRollback<bool> waiting(waiting_, true);
    database_.readOnConnection([&] { cache.fetchMore(rows); }, shared_->engineFailure);
    emit rowsArrived();
    rethrowFailure();
}

void ResultDrain::readToEnd()
{
    const QScopedValueRollback<bool> waiting(waiting_, true);
    if (running()) // the background reading ends, or Esc ends it
        database_.readOnConnection([] {}, shared_->engineFailure);
    if (!shared_->stopped && !shared_->cache->atEnd()) {
        shared_->running = true;
        database_.readOnConnection([shared = shared_] { drain(shared, true); }, shared_->engineFailure);
    }
    emit rowsArrived();
    rethrowFailure();
}

void ResultDrain::readWith(const ReadJob& job)
{
    const QScopedValueRollback<bool> waiting(waiting_, true);
    const auto announce = qScopeGuard([this] {
        emit rowsArrived();
        start();
    });
    if (shared_->stopped)
        return;
    shared_->held = true; // the drain ends before job runs: the thread runs its jobs in order
    const auto resume = qScopeGuard([this] { shared_->held = false; });
    database_.readOnConnection([shared = shared_, &job] {
        // Esc interrupts the engine while job reads, as while the drain does.
        shared->running = true;
        const auto done = qScopeGuard([&] { shared->running = false; });
        job(*shared->cache, shared->stopped);
    }, shared_->engineFailure);
    rethrowFailure();
}

void ResultDrain::showFailure()
{
    if (waiting_)
        return; // the waiting call throws it
    try {
        rethrowFailure();
    } catch (const std::exception& e) {
        errordisplay::show(e);
    }
}

void ResultDrain::rethrowFailure()
{
    if (const std::exception_ptr failure = shared_->takeFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failure_ = exceptionMessage(e);
            throw;
        }
    }
}

// Rows that arrive are announced a while later, together with those that
// follow meanwhile: each announcement makes the grid grow, which costs the
// window's thread in proportion to the rows added, so neither one per batch
// nor one for millions of rows at the end.
void ResultDrain::arrived()
{
    shared_->announcing = false;
    if (!announceTimer_.isActive())
        announceTimer_.start();
}

void ResultDrain::ended()
{
    watchEscape(false);
    announceTimer_.stop();
    emit rowsArrived();
}

// Esc anywhere in the program stops the background reading.
void ResultDrain::watchEscape(bool on)
{
    if (on == watched_)
        return;
    watched_ = on;
    if (on)
        database_.escapeWatch().readingStarted();
    else
        database_.escapeWatch().readingEnded();
}
