#pragma once

#include "engine/connection.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// The single value of a one-row, one-column statement, as text.
inline std::string valueOf(engine::Connection& connection, const std::string& sql)
{
    auto cursor = connection.prepare(sql)->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 2);
    EXPECT_EQ(batch.rowCount(), 1u) << sql;
    return batch.empty() ? std::string() : std::string(batch.value(0, 0).bytes);
}

// Sets an environment variable that libpq reads for the object's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
