/*
 * Works out the columns and rows of a table that a statement makes, and writes them as a new file.
 * Columns come either from the text of column definitions or from a prepared SELECT, whose rows
 * are not collected but stepped through one at a time while the file is written. The file is
 * completed and flushed under another name before it gets its own, so a failure on the way leaves
 * nothing at the path asked for.
 */
#include "engine/files/commit/newtablefile.h"

#include "engine/files/csv/csvnewfile.h"
#include "engine/files/dbase/dbasenewfile.h"
#include "engine/posix/filedescriptor.h"
#include "engine/posix/filewriter.h"
#include "engine/posix/newversion.h"
#include "engine/files/commit/commithook.h"
#include "engine/files/commit/filecommit.h"
#include "engine/files/vtab/foldertables.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace engine::files {

namespace {

// Splits a column definition into its name and the rest.
std::pair<std::string, std::string> nameAndType(const std::string& definition)
{
    // Ends up one past the name, closing quote included, so that both parts can be cut from the
    // definition there.
    std::size_t end = 0;
    const char c = definition.empty() ? 0 : definition[0];
    if (c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        for (end = 1; end < definition.size(); ++end)
            if (definition[end] == close) {
                // A doubled quote stands for one quote inside the name and does not end it, except
                // in brackets, which have no such escape. For "a""b" TEXT the scan skips the pair
                // at 2 and 3, stops at 5 and leaves end at 6.
                if (close != ']' && end + 1 < definition.size() && definition[end + 1] == close) {
                    ++end;
                    continue;
                }
                ++end;
                break;
            }
    } else {
        // The parenthesis ends a name too, so that CHECK(a > 0) yields the word CHECK, by which
        // newTableOf knows a constraint.
        end = definition.find_first_of(" \t\r\n(");
        if (end == std::string::npos)
            end = definition.size();
    }
    std::string rest = definition.substr(end);
    const auto first = rest.find_first_not_of(" \t\r\n");
    rest = first == std::string::npos ? "" : rest.substr(first);
    return {unquotedIdentifier(definition.substr(0, end)), rest};
}

CellValue cellOfColumn(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
        // The length comes from SQLite and not from a terminating zero, so a text with zero bytes
        // inside is kept whole.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a BLOB of no bytes, and std::string must not be built
        // from null.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
        return Blob{std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)))};
    }
    default:
        return std::monostate{};
    }
}

} // namespace

NewTable newTableOf(const std::vector<std::string>& definitions)
{
    NewTable table;
    for (const std::string& definition : definitions) {
        const auto [name, type] = nameAndType(definition);
        const std::string word = lowerAscii(name);
        // A quoted name is a column even when it spells a keyword: "check" TEXT makes a column,
        // CHECK (a > 0) is left out.
        if (definition[0] != '"' && definition[0] != '`' && definition[0] != '['
            && (word == "constraint" || word == "primary" || word == "unique" || word == "check"
                || word == "foreign"))
            continue;
        // Only the first word after the name is the type: INTEGER NOT NULL gives INTEGER.
        table.fields.push_back({name, type.substr(0, type.find_first_of(" \t\r\n"))});
    }
    return table;
}

void forEachRow(const NewTable& table, const std::function<void(const Record&)>& f)
{
    for (const Record& row : table.rows)
        f(row);
    if (!table.moreRows)
        return;
    // One record is reused for all the rows that moreRows gives, so f must copy what it wants to
    // keep. These rows are used up: for a table made from a SELECT, a second call finds none of
    // them.
    Record row;
    while (table.moreRows(row))
        f(row);
}

NewTable newTableOfSelect(sqlite3* db, const std::string& select)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, select.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw Error(sqlite3_errmsg(db));
    // Shared because std::function needs a callable that can be copied; the statement is finalized
    // when the last copy of moreRows goes. The connection db must stay open until then.
    const std::shared_ptr<sqlite3_stmt> s(raw, &sqlite3_finalize);
    // SQLite prepares an empty text or a mere comment without an error but gives no statement.
    if (!raw)
        throw Error("CREATE TABLE ... AS needs a SELECT");
    NewTable table;
    const int columns = sqlite3_column_count(raw);
    for (int i = 0; i < columns; ++i) {
        const char* type = sqlite3_column_decltype(raw, i);
        table.fields.push_back({sqlite3_column_name(raw, i), type ? type : ""});
    }
    table.moreRows = [db, s, columns, done = false](Record& row) mutable {
        if (done)
            return false;
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) {
            // Stepping a finished statement again would make SQLite run the SELECT from the start,
            // so the end is remembered.
            done = true;
            return false;
        }
        if (rc != SQLITE_ROW)
            throw Error(sqlite3_errmsg(db));
        row.clear();
        for (int i = 0; i < columns; ++i)
            row.push_back(cellOfColumn(s.get(), i));
        return true;
    };
    return table;
}

void createTableFile(const std::filesystem::path& path, const NewTable& table,
                     const FileOptions& options)
{
    const std::string name = path.filename().string();
    const std::string doing = cannotWriteTable(name);
    const std::string exists = doing + "a file of that name exists; Tarnwick never replaces a "
                                       "file, so choose another name or remove the file itself";
    std::error_code ec;
    // Looks at the name itself without following a link, so a symbolic link that leads nowhere
    // counts as existing too.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw Error(exists);
    if (table.fields.empty())
        throw Error(doing + "a table needs at least one column");
    const std::string ext = lowerAscii(path.extension().string());

    // Written under a hidden name, flushed, then linked in: link() never
    // replaces a file. The folder's lock keeps another program's recovery
    // from removing the hidden file as a crash's leftover meanwhile.
    const FolderLock folder(path.parent_path(), doing);
    // Declared after folder and so destroyed before it: the lock is still held while version is
    // cleaned up, also when an error is thrown below.
    posix::NewVersion version(path, doing);
    posix::FileWriter out(version.takeDescriptor(), name, doing);
    out.startWritesEarly();
    if (ext == ".dbf")
        writeNewDbase(out, name, table, options);
    else
        writeNewCsv(out, name, ext == ".tsv" ? '\t' : ',', table);
    // The contents must be on disk before the name appears, or a crash could leave the name on an
    // incomplete file.
    out.sync();
    out.finish();
    commitPoint("new file written");
    // Another program may have made a file of this name since the check above; linking settles it
    // and ends in the same error.
    if (!version.linkAsNew())
        throw Error(exists);
    // The new name is an entry of the folder, which needs its own flush to outlast a crash.
    posix::flushDirectory(folder.descriptor(), folder.path(), doing);
}

} // namespace engine::files
