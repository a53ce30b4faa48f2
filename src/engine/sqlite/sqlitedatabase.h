#pragma once

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/foldertables.h"
#include "engine/foldertablelist.h"
#include "engine/threading/interruptflag.h"
#include "engine/sqlite/statementkind.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

namespace files {
class TableState;
}

class AmbiguousNames;
class StatementHandle;

// What a PRAGMA table_list asks: its schema and its table's name, each when
// it gives one.
struct TableListPragma {
    std::optional<std::string> schema;
    std::optional<std::string> name;
};

// One open sqlite3 connection, shared by the connection object and by every
// statement and cursor made from it, so none of them can outlive the handle
// it uses. close() finalizes every statement still prepared, then closes the
// handle; afterwards handle() is null and the statement handles are empty.
// Its authorizer sees every statement as it is prepared: it tells what the
// statement is (preparedKind()) and refuses what must not run.
class SqliteDatabase {
public:
    SqliteDatabase(sqlite3* db, std::string definitionName);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    const std::string& definitionName() const { return definitionName_; }
    void close();
    // sqlite3_interrupt from any thread, and raises interruptFlag() for the
    // loops of table-file readers; does nothing once closed.
    void interrupt();
    InterruptFlag& interruptFlag() { return interrupt_; }

    // The folder whose table files are tables of this connection, the
    // files as the connect installed them, and the names that reach them.
    // CREATE TABLE "x.csv" in the main database then makes a table file,
    // and DROP TABLE of one is refused.
    void setFolder(std::filesystem::path directory, files::FolderTables tables);
    bool hasFolder() const { return !folder_.empty(); }
    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<ListedTable>& folderFiles() const { return folderTables_.listed(); }
    // Reads the header of folderFiles()[index] and tells in listed why it
    // cannot be read, or what was guessed of its layout.
    void readFolderFile(std::size_t index, ListedTable& listed);
    // The folder's tables that these names (in any ASCII case) reach.
    std::vector<files::FileTableName> folderTablesNamed(const std::vector<std::string>& names) const;
    // Whether name (in any ASCII case) reaches a table file of the folder.
    bool isFolderName(const std::string& name) const;
    // The number of columns of folderFiles()[index] as a table: its file's,
    // or the one that tells it cannot be read. Reads the file's header.
    int folderFileColumns(std::size_t index);
    // The table file number `index` of the folder (the one temp tables made
    // over it read), or null where the folder has no such number.
    files::TableState* folderState(std::size_t index) const
    {
        return index < folderTables_.states().size() ? folderTables_.states().at(index).get() : nullptr;
    }
    // Whether name (in any ASCII case) is one that several files share.
    bool isSharedName(const std::string& name) const;

    // Refuses CREATE of tables, views, indexes and triggers in "main" (an
    // in-memory main database), with `hint` telling where they can go.
    void guardInMemoryMain(std::string hint);
    // Refuses INSERT into and DROP of the temp tables that stand for names
    // several files hold, and the PRAGMAs that take a table name for them.
    void refuseSharedNames(std::unique_ptr<AmbiguousNames> names);
    // Marks the names several files hold anew; for after a statement that
    // may have made one (preparedSchemaChange()).
    void markSharedNames();
    // The reason the guard gave for refusing the last statement prepared, or "".
    const std::string& refusal() const { return refusal_; }
    // What the authorizer saw of the last statement prepared.
    const StatementKind& preparedKind() const { return kind_; }
    // What the last statement prepared asks, when it is PRAGMA table_list.
    const std::optional<TableListPragma>& preparedTableList() const { return tableList_; }
    // Whether the last statement prepared makes, renames or changes a table
    // or view of a file while names several files hold are refused.
    bool preparedSchemaChange() const { return schemaChange_; }
    void clearRefusal()
    {
        refusal_.clear();
        schemaChange_ = false;
        kind_.clear();
        tableList_.reset();
    }

    void add(StatementHandle* statement);
    void remove(StatementHandle* statement);

private:
    int refuseSharedName(int action, const char* object, const char* detail, const char* schema);
    int refuseFileChange(int action, const char* object, const char* detail, const char* schema);
    int guardMain(int action, const char* object, const char* detail, const char* schema);
    static int authorize(void* self, int action, const char* object, const char* detail,
                         const char* schema, const char* trigger);

    sqlite3* db_;
    InterruptFlag interrupt_;
    std::mutex closing_; // keeps interrupt() from reaching a handle being closed
    std::string definitionName_;
    std::string guardHint_;
    std::unique_ptr<AmbiguousNames> sharedNames_;
    std::filesystem::path folder_;
    files::FolderTables folderTables_;
    std::string refusal_;
    bool schemaChange_ = false;
    StatementKind kind_;
    std::optional<TableListPragma> tableList_;
    std::vector<StatementHandle*> statements_;
};

} // namespace engine
