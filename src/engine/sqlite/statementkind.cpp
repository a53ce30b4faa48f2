/*
 * Turns the authorizer calls made during one prepare into a single command word. note() takes each
 * call and uses commandOf() to map its action; the first mapped action is kept, while a SELECT is
 * remembered separately and counts only when nothing else was seen. The state builds up across
 * calls, so clear() has to come before the next statement.
 */
#include "engine/sqlite/statementkind.h"

#include <sqlite3.h>

#include <string_view>

namespace engine {

namespace {

// The statement kind an authorizer action stands for; null for the actions
// every kind of statement makes (reading, calling a function).
const char* commandOf(int action, std::string_view operation)
{
    switch (action) {
    case SQLITE_INSERT:
        return "INSERT";
    case SQLITE_UPDATE:
        return "UPDATE";
    case SQLITE_DELETE:
        return "DELETE";
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VTABLE:
        return "CREATE TABLE";
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
        return "CREATE INDEX";
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        return "CREATE VIEW";
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
        return "CREATE TRIGGER";
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE:
        return "DROP TABLE";
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
        return "DROP INDEX";
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
        return "DROP VIEW";
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
        return "DROP TRIGGER";
    case SQLITE_ALTER_TABLE:
        return "ALTER TABLE";
    case SQLITE_TRANSACTION: // BEGIN, COMMIT or ROLLBACK
        return operation == "BEGIN" ? "BEGIN" : operation == "COMMIT" ? "COMMIT" : "ROLLBACK";
    case SQLITE_SAVEPOINT: // BEGIN, RELEASE or ROLLBACK
        return operation == "BEGIN" ? "SAVEPOINT" : operation == "RELEASE" ? "RELEASE" : "ROLLBACK";
    case SQLITE_PRAGMA:
        return "PRAGMA";
    case SQLITE_ATTACH:
        return "ATTACH";
    case SQLITE_DETACH:
        return "DETACH";
    case SQLITE_REINDEX:
        return "REINDEX";
    case SQLITE_ANALYZE:
        return "ANALYZE";
    default:
        return nullptr;
    }
}

bool isSchemaTable(const char* object)
{
    return object
        && (sqlite3_stricmp(object, "sqlite_master") == 0
            || sqlite3_stricmp(object, "sqlite_temp_master") == 0);
}

} // namespace

void StatementKind::note(int action, const char* object, const char* schema, const char* trigger)
{
    // Calls made for a trigger's body carry its name; counting them could report an action that
    // the statement itself does not contain.
    if (trigger)
        return;
    // Kept apart from command_, so INSERT INTO t SELECT ... reports INSERT whichever call comes
    // first.
    if (action == SQLITE_SELECT) {
        reads_ = "SELECT";
        // Relies on the create action arriving before the SELECT: for CREATE TABLE t AS SELECT 1,
        // createdTable_ is already t here.
        if (command_ == "CREATE TABLE" && !createdTable_.empty())
            createsFromSelect_ = true;
        return;
    }
    if (!command_.empty() || isSchemaTable(object))
        return;
    if (const char* command = commandOf(action, object ? object : "")) {
        command_ = command;
        // Temporary and virtual tables have action codes of their own, and a table in an attached
        // schema fails the comparison with main, so createdTable_ stays empty for them.
        if (action == SQLITE_CREATE_TABLE && object && schema && sqlite3_stricmp(schema, "main") == 0)
            createdTable_ = object;
    }
}

} // namespace engine
