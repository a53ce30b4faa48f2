#include "engine/files/commit/foldercommit.h"

#include "engine/files/commit/commithook.h"
#include "engine/files/commit/commitrecord.h"

#include "engine/error.h"
#include "engine/posix/newversion.h"
#include "engine/sql/sqlidentifier.h"

#include <cstring>
#include <filesystem>

namespace engine::files {

namespace {

bool usesWal(sqlite3* db, const char* schema)
{
    sqlite3_stmt* raw = nullptr;
    const std::string sql = "PRAGMA " + quotedIdentifier(schema) + ".journal_mode";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    bool wal = false;
    if (sqlite3_step(raw) == SQLITE_ROW)
        wal = sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "wal") == 0;
    sqlite3_finalize(raw);
    return wal;
}

// The database file of db whose commit SQLite makes last among those the
// transaction writes: SQLite commits them in their order, a WAL database
// when it writes its pages, one with a rollback journal when it removes its
// journal, after every WAL one. Empty when the transaction writes no file
// (only the in-memory main or temp).
std::string lastCommitted(sqlite3* db)
{
    std::string lastRollback;
    std::string lastWal;
    for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i) {
        const char* file = sqlite3_db_filename(db, schema);
        if (i == 1 || !file || !*file || sqlite3_txn_state(db, schema) != SQLITE_TXN_WRITE)
            continue;
        (usesWal(db, schema) ? lastWal : lastRollback) = schema;
    }
    return lastRollback.empty() ? lastWal : lastRollback;
}

} // namespace

void FolderCommit::prepare(sqlite3* db, const std::vector<FileCommit*>& commits)
{
    if (commits.empty())
        return;
    const std::string schema = lastCommitted(db);
    if (schema.empty()) {
        journal_.reset();
        installCommits(commits);
        return;
    }
    const FileCommit& first = *commits.front();
    const std::filesystem::path database = sqlite3_db_filename(db, schema.c_str());
    std::error_code ec;
    if (!std::filesystem::equivalent(database.parent_path(), first.directory(), ec))
        throw Error(first.doing() + "the database " + quotedIdentifier(schema)
                    + " that the transaction also writes is not a file of the folder; "
                      "nothing was written");
    if (journal_ && schema_ == schema
        && journal_->text() == CommitJournal::textOf(commits, database.filename().string()))
        return; // tried before: the same files, journal and record
    auto journal = std::make_unique<CommitJournal>(commits, database.filename().string());
    const std::string replacing =
        journal_ && schema_ == schema ? journal_->path().filename().string() : std::string();
    writeCommitRecord(db, schema, journal->path().filename().string(), replacing, first.doing());
    journal_ = std::move(journal);
    schema_ = schema;
    commitPoint("recorded");
}

void FolderCommit::committed(const std::vector<FileCommit*>& commits) noexcept
{
    if (!journal_)
        return;
    commitPoint("sqlite committed");
    try {
        journal_->install(commits);
    } catch (const std::exception&) {
        // The record says committed: the journal finishes it at the next connect.
    }
    journal_.reset();
    schema_.clear();
}

void FolderCommit::rolledBack() noexcept
{
    journal_.reset();
    schema_.clear();
}

} // namespace engine::files
