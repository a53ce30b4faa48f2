#pragma once

#include "engine/connection.h"

#include <string>
#include <vector>

namespace engine {

// The statements of text as the sqlite3 shell reads a script: a statement
// ends at the first semicolon after which sqlite3_complete() finds it
// complete, so a trigger's BEGIN ... END stays whole and semicolons in
// quotes and comments end nothing. A text holding a NUL is one piece, for
// the statement to refuse.
std::vector<TextSpan> sqliteStatements(const std::string& text);

} // namespace engine
