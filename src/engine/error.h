#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

// A failure of the database engine: configuration, connection or statement.
// Its message is complete as it stands and names the input that failed.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // A failure of a statement that the engine places in its text.
    Error(const std::string& message, std::optional<std::size_t> statementOffset,
          std::string sqlState = {})
        : std::runtime_error(message), statementOffset_(statementOffset),
          sqlState_(std::move(sqlState))
    {
    }

    // Where the failure lies: a byte offset into the text that was given to
    // Connection::prepare(), when the engine names a place.
    std::optional<std::size_t> statementOffset() const { return statementOffset_; }
    // The SQLSTATE code of the failure ("42601" for a syntax error), empty
    // when the engine gives none (SQLite).
    const std::string& sqlState() const { return sqlState_; }

private:
    std::optional<std::size_t> statementOffset_;
    std::string sqlState_;
};

} // namespace engine
