#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A failure of the database engine: configuration, connection or statement.
// Its message is complete as it stands and names the input that failed.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
