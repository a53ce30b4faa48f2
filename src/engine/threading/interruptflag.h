#pragma once

#include "engine/error.h"

#include <atomic>

namespace engine {

// A connection's interrupt as its own long loops see it (reading a table
// file's long line or memo value), which SQLite's flag does not reach:
// raised by the connection's interrupt() from any thread, lowered when the
// connection starts a statement.
class InterruptFlag {
public:
    void raise() { raised_.store(true, std::memory_order_relaxed); }
    void lower() { raised_.store(false, std::memory_order_relaxed); }
    bool raised() const { return raised_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& value() const { return raised_; }

private:
    std::atomic<bool> raised_{false};
};

// What a loop throws when the call it runs in was interrupted.
class Interrupted : public Error {
public:
    Interrupted() : Error("interrupted") {}
};

// Makes flag the one that throwIfInterrupted() reads on this thread while
// the scope lasts (the connection's call runs on this thread); a connect
// gives the stop flag of its caller.
class InterruptScope {
public:
    explicit InterruptScope(const InterruptFlag& flag) : InterruptScope(flag.value()) {}
    explicit InterruptScope(const std::atomic<bool>& flag);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Throws Interrupted when the flag of the call on this thread is raised.
void throwIfInterrupted();

// The flag throwIfInterrupted() reads on this thread (null when none), for
// threads that work for the call to read too.
const std::atomic<bool>* currentInterruptFlag();

} // namespace engine
