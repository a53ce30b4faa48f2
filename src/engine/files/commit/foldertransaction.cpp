#include "engine/files/commit/foldertransaction.h"


#include "engine/error.h"
#include "engine/posix/newversion.h"

#include <algorithm>

#include <unistd.h>

namespace engine::files {

namespace {

void forget(std::vector<FolderTransaction::Table*>& tables, const FolderTransaction::Table* table)
{
    tables.erase(std::remove(tables.begin(), tables.end(), table), tables.end());
}

} // namespace

void FolderTransaction::begin(Table& table)
{
    table.state->refresh();
    join(table);
}

void FolderTransaction::join(Table& table)
{
    if (std::find(begun_.begin(), begun_.end(), &table) == begun_.end())
        begun_.push_back(&table);
}

void FolderTransaction::sync(Table& table)
{
    table.state->prepareCommit();
    // A table made within the transaction and not written to: nothing of
    // its own to commit.
    if (std::find(begun_.begin(), begun_.end(), &table) == begun_.end())
        return;
    // A COMMIT that SQLite failed as busy syncs every table once more.
    if (std::find(synced_.begin(), synced_.end(), &table) == synced_.end())
        synced_.push_back(&table);
    // A table made in this transaction (CREATE TABLE) is in it without
    // having begun: SQLite syncs only the tables of the transaction.
    if (std::find(begun_.begin(), begun_.end(), &table) == begun_.end())
        begun_.push_back(&table);
    const bool allSynced = std::all_of(begun_.begin(), begun_.end(), [&](const Table* t) {
        return std::find(synced_.begin(), synced_.end(), t) != synced_.end();
    });
    if (allSynced)
        commit_.prepare(db_, prepared());
}

void FolderTransaction::commit(Table& table)
{
    commit_.committed(prepared());
    forgetMade(table, false);
    leave(table);
    table.state->commit();
}

void FolderTransaction::rollback(Table& table)
{
    commit_.rolledBack();
    forgetMade(table, true);
    leave(table);
    table.state->rollback();
}

void FolderTransaction::made(const std::shared_ptr<TableState>& state,
                             const std::filesystem::path& path)
{
    made_.push_back({state, path, stampOf(path)});
}

// Forgets the file made for table; with remove, removes it first when the
// name still holds that very file as it was made (another program may have
// written it, or put another file there, since).
void FolderTransaction::forgetMade(const Table& table, bool remove)
{
    for (auto it = made_.begin(); it != made_.end();) {
        if (it->state != table.state) {
            ++it;
            continue;
        }
        if (remove) {
            try {
                if (stampOf(it->path) == it->stamp && ::unlink(it->path.c_str()) == 0)
                    posix::flushDirectory(it->path.parent_path(), {});
            } catch (const Error&) {
                // Gone already, or the folder cannot be flushed: nothing to undo.
            }
        }
        it = made_.erase(it);
    }
}

void FolderTransaction::leave(const Table& table)
{
    forget(begun_, &table);
    forget(synced_, &table);
}

// The prepared files of every table the transaction wrote.
std::vector<FileCommit*> FolderTransaction::prepared() const
{
    std::vector<FileCommit*> commits;
    for (const Table* table : begun_)
        if (FileCommit* prepared = table->state->prepared();
            prepared && std::find(commits.begin(), commits.end(), prepared) == commits.end())
            commits.push_back(prepared);
    return commits;
}

} // namespace engine::files
