#pragma once

#include "engine/statement.h"

#include <string_view>

namespace engine {

// A PostgreSQL command tag as an outcome: "UPDATE 3" is the command UPDATE
// with 3 rows, "INSERT 0 1" INSERT with 1 (the 0 is the old OID field),
// "CREATE TABLE" a command without a count.
RunOutcome outcomeOfTag(std::string_view tag);

// Whether the statement's first word, after blanks and comments, is COMMIT
// or END: a statement that ends the transaction by committing it.
bool commitsTransaction(std::string_view sql);

} // namespace engine
