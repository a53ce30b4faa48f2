#pragma once

#include "db/connection/script.h"

#include <functional>

class StatementHistory;
class TQuery;

// Runs a script's statements in order on query, each exactly once, as the
// sqlite3 shell and psql run one that stops at its first error. Every
// statement but the last runs as a step, without a result (TQuery::execStep); the last runs
// as runLast does with the query holding it, so a script of one statement
// runs as that statement alone does. The first failure stops the script:
// it is the statement's failure with a line saying which statement it was,
// placed at that statement when it names no place of its own; the
// statements before it stay done. Esc during a step stops the script after
// it. Once the script ends, whichever way, the statements that started go
// into the history at once, and the query notes how many statements ran
// and how long they took, and why the history was not kept.
void runScript(TQuery& query, const Script& script, const std::function<void(TQuery&)>& runLast,
               StatementHistory& history);
