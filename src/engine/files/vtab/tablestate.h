#pragma once

#include "engine/files/commit/filecommit.h"
#include "engine/files/mapping/mappedfile.h"
#include "engine/files/commit/pendingrows.h"
#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine::files {

// One table file within a connection: the version read and the changes of
// the open transaction, which reach the file only at commit. Rows are named
// by the record ids of the version read; rows inserted by the transaction
// by negative ids (-1 for the first).
class TableState {
public:
    using Opener = std::function<std::unique_ptr<TableFile>()>;

    // Takes the file with open, and notes its stamp, at its first use.
    TableState(std::filesystem::path path, Opener open);

    const std::string& fileName() const { return fileName_; }
    // The columns SQLite is told of, from the file's header, read the first
    // time they are asked for; a later version must have as many. Throws
    // Error naming the file.
    const std::vector<Field>& fields();
    // The version read now (null before the first use); readers of an
    // older version keep theirs.
    const std::shared_ptr<TableFile>& current() const { return table_; }

    // Before a read or a transaction: takes the file (anew when another
    // program changed it, or shortened it while it was read, and nothing is
    // pending). Throws Error when it now has other columns.
    void refresh();

    bool hasChanges() const { return !pending_.empty(); }
    bool isDeleted(std::int64_t id) const { return pending_.isDeleted(id); }
    // Rows valid until the next call of either.
    const PendingRow* replacement(std::int64_t id) const { return pending_.replacement(id); }
    std::size_t appendedCount() const { return pending_.appendedSlots(); }
    const PendingRow* appended(std::size_t index) const { return pending_.appended(index); }
    // Whether the changes went beyond memory into a temporary file.
    bool spilled() const { return pending_.spilled(); }

    // Statement changes; each throws Error (naming the file) and changes
    // nothing when the table cannot be written or the values not encoded.
    std::int64_t insert(Record values);
    void update(std::int64_t id, Record values);
    void remove(std::int64_t id);

    void savepoint(int level);
    void release(int level);
    void rollbackTo(int level);

    // Locks the table's files, checks that no other program changed them
    // since they were read, and writes and flushes the new version, keeping
    // the lock until the commit ends. Throws Error; nothing changes then.
    void prepareCommit();
    // The version prepareCommit() wrote, for installCommits(); none when
    // the transaction changed nothing here.
    FileCommit* prepared() const { return prepared_.get(); }
    // Ends the transaction whose prepared version was installed, and
    // starts on the files as they are now.
    void commit();
    // Forgets the changes and any prepared version.
    void rollback();

private:
    PendingRow encoded(Record values, std::int64_t replacing = -1);
    void checkWritable();
    std::string whyNotWritable() const;
    bool unchanged() const;
    void open();
    void clear();

    std::filesystem::path path_;
    std::string fileName_;
    Opener open_;
    std::shared_ptr<TableFile> table_;
    std::vector<FileStamp> stamps_; // of table_->files() when opened
    std::optional<std::string> readOnly_; // why the version cannot be written; empty when it can
    std::size_t columns_ = 0; // of the fields() given; 0 before


    PendingRows pending_;
    std::map<int, std::uint64_t> savepoints_; // level -> mark of the changes
    std::unique_ptr<FileCommit> prepared_;
};

} // namespace engine::files
