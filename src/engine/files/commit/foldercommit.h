#pragma once

#include "engine/files/commit/commitjournal.h"
#include "engine/files/commit/filecommit.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace engine::files {

// The commit of the table files that one transaction of a connection wrote,
// made one with SQLite's own. When the transaction writes no SQLite
// database file, the files are put in place at once, before SQLite's commit
// (which has nothing left that can fail). Otherwise their journal is written
// first and the commit's record (commitrecord.h) goes into the database
// SQLite commits last; the files are put in place once SQLite's commit is
// done, and recovery decides by the record after a crash.
class FolderCommit {
public:
    // Once every table the transaction wrote has its new versions (called
    // again when a COMMIT that SQLite failed as busy is tried once more).
    // Throws Error; SQLite's commit then fails, and nothing has changed.
    void prepare(sqlite3* db, const std::vector<FileCommit*>& commits);
    // After SQLite's commit: puts the files of commits (the ones prepared)
    // in place, when prepare() left them for it. A failure leaves the
    // journal for the next connect.
    void committed(const std::vector<FileCommit*>& commits) noexcept;
    // The transaction rolled back: the journal goes, and with the commits
    // the new versions.
    void rolledBack() noexcept;

private:
    std::unique_ptr<CommitJournal> journal_;
    std::string schema_; // of the database that holds the record
};

} // namespace engine::files
