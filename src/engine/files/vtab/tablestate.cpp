/*
 * Keeps one version of a table file together with the changes a transaction makes to it.
 * Statements encode rows into pending_, savepoints mark positions in it, and prepareCommit()
 * writes the result under a lock; commit() then drops the changes and opens the new files, while
 * rollback() only drops them. File stamps taken at opening tell whether another program has
 * changed the files since. Pending changes refer to record ids of the version read, so that
 * version must stay in place while any are pending.
 */
#include "engine/files/vtab/tablestate.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/commit/commithook.h"
#include "engine/files/commit/tablelock.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::files {

namespace {

// A file that cannot be stamped gets the default stamp, so one that vanishes or appears later
// shows up as a change instead of raising an error.
FileStamp stampOrNone(const std::filesystem::path& path)
{
    try {
        return stampOf(path);
    } catch (const Error&) {
        return {};
    }
}

// Why this process may not replace file: a link, or a file it may not write.
std::string whyNotReplaceable(const std::filesystem::path& file)
{
    // lstat looks at the link itself; stat would follow it and the symbolic link test could not
    // succeed.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return {};
    const std::string name = posix::quotedFileName(file);
    // The link count includes this name: a count of 3 reads "2 other names", a count of 2 "1 other
    // name".
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return name + " has " + std::to_string(st.st_nlink - 1) + " other name"
            + (st.st_nlink > 2 ? "s" : "") + " (hard links); Tarnwick writes a new version and "
              "renames it into place, which would part it from them, so the table is read-only";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(file, ec);
        return name + " is a symbolic link (to '" + target.string()
            + "'); Tarnwick does not write through links, so the table is read-only";
    }
    // AT_EACCESS asks for the effective user, the one writes are made as. Errors other than these
    // three do not make the table read-only here.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        return "attempt to write a readonly table: " + name + " is not writable ("
            + std::strerror(errno) + ")";
    return {};
}

} // namespace

TableState::TableState(std::filesystem::path path, Opener open)
    : path_(std::move(path)), fileName_(path_.filename().string()), open_(std::move(open))
{
}

const std::vector<Field>& TableState::fields()
{
    if (!table_)
        open();
    const std::vector<Field>& fields = table_->fields();
    // Only the first count is kept, as the one refresh() holds later versions to; 0 means not yet
    // taken.
    if (!columns_)
        columns_ = fields.size();
    return fields;
}

void TableState::open()
{
    // Stamped before opening, so a change made during the opening differs from the stamp and is
    // noticed later.
    const FileStamp main = stampOrNone(path_);
    std::unique_ptr<TableFile> table = open_();
    if (!table)
        throw Error(cannotReadTable(fileName_) + "it is no longer a file of a format that Tarnwick reads");
    // Replaced only once opening has succeeded; after a failure the earlier version and its stamps
    // are still in place. Readers that share the old table keep it alive.
    table_ = std::move(table);
    stamps_.clear();
    for (const auto& file : table_->files())
        stamps_.push_back(file == path_ ? main : stampOrNone(file));
    readOnly_.reset();
}

bool TableState::unchanged() const
{
    const auto files = table_->files();
    if (files.size() != stamps_.size())
        return false;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (stampOrNone(files[i]) != stamps_[i])
            return false;
    return true;
}

void TableState::refresh()
{
    if (!table_)
        return open();
    // A new version could number its records differently, and the pending ids would then name the
    // wrong rows.
    if (hasChanges())
        return;
    readOnly_.reset(); // a change of mode leaves the stamp as it was
    if (!unchanged() || table_->damaged())
        open();
    // Checked on every statement, not only when the file is new: the version
    // read stays in place, and SQLite still knows the table by the old columns.
    if (columns_ && table_->fields().size() != columns_)
        throw Error(cannotReadTable(fileName_) + "another program changed it to "
                    + std::to_string(table_->fields().size()) + " columns from "
                    + std::to_string(columns_) + "; open the database again");
}

std::string TableState::whyNotWritable() const
{
    if (std::string why = table_->whyReadOnly(); !why.empty())
        return why;
    for (const auto& file : table_->files())
        if (std::string why = whyNotReplaceable(file); !why.empty())
            return cannotWriteTable(fileName_) + why;
    return {};
}

void TableState::checkWritable()
{
    if (!table_)
        open();
    // The answer is kept for later statements until open(), refresh() or prepareCommit() resets
    // it; an empty string means writable, no value means not yet asked.
    if (!readOnly_)
        readOnly_ = whyNotWritable();
    if (!readOnly_->empty())
        throw Error(*readOnly_);
}

PendingRow TableState::encoded(Record values, std::int64_t replacing)
{
    checkWritable();
    PendingRow row;
    // Ids of the version read are not negative, so the default of -1 means a new row. The encoding
    // comes before the move below, which empties values.
    row.encoded = replacing >= 0 ? table_->encodeReplacing(replacing, values) : table_->encode(values);
    row.values = std::move(values);
    return row;
}

// A change after a commit that SQLite failed (busy) and that is to be tried
// again makes the version prepared then stale.
std::int64_t TableState::insert(Record values)
{
    prepared_.reset();
    return pending_.insert(encoded(std::move(values)));
}

void TableState::update(std::int64_t id, Record values)
{
    prepared_.reset();
    pending_.update(id, encoded(std::move(values), id));
}

void TableState::remove(std::int64_t id)
{
    checkWritable();
    prepared_.reset();
    pending_.remove(id);
}

// Both names of a table share this state, so each call may come twice.
void TableState::savepoint(int level)
{
    // emplace keeps the mark already there, so a second call for the same level cannot move it
    // past changes made in between.
    savepoints_.emplace(level, pending_.mark());
}

void TableState::release(int level)
{
    // Drops this level and the deeper ones but keeps the changes: of levels 0, 1 and 2, release(1)
    // leaves 0.
    savepoints_.erase(savepoints_.lower_bound(level), savepoints_.end());
}

void TableState::rollbackTo(int level)
{
    prepared_.reset();
    const auto found = savepoints_.find(level);
    if (found != savepoints_.end())
        pending_.undoTo(found->second);
    // The level itself stays open, unlike in release(): of levels 0, 1 and 2, rollbackTo(1) leaves
    // 0 and 1. Repeating the call undoes to the same mark.
    savepoints_.erase(savepoints_.upper_bound(level), savepoints_.end());
}

void TableState::prepareCommit()
{
    if (prepared_ || !hasChanges())
        return;
    const std::string doing = cannotWriteTable(fileName_);
    readOnly_.reset(); // the files' modes may have changed since the statement
    checkWritable();
    // Taken before the stamps are compared; a check made first could be out of date by the time
    // the lock is held.
    TableLock lock(table_->files(), doing);
    if (!unchanged())
        throw Error(doing + "another program changed the file since Tarnwick read it; nothing "
                            "was written, so run the statement again on the file as it is now");
    commitPoint("locked");
    try {
        prepared_ = std::make_unique<FileCommit>(
            std::move(lock), [&](std::vector<posix::FileWriter>& targets) { table_->write(pending_, targets); },
            doing);
    } catch (const Error&) {
        // A file shortened under the copy fails it with whatever the copy met.
        if (table_->damaged() || !unchanged())
            throw Error(doing + "the file was changed by another program while being read; "
                                "nothing was written");
        throw;
    }
}

// Whether anything was written is noted before prepared_ is let go. Without a prepared version the
// table read stays in use, and the next refresh() checks it.
void TableState::commit()
{
    const bool wrote = prepared_ != nullptr;
    prepared_.reset();
    clear();
    if (wrote)
        open();
}

void TableState::rollback()
{
    prepared_.reset();
    clear();
}

void TableState::clear()
{
    // The marks are positions in the pending changes, so the two are emptied together.
    pending_.clear();
    savepoints_.clear();
}

} // namespace engine::files
