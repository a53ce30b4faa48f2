#include "engine/files/foldertransaction.h"


#include <algorithm>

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
    if (synced_.size() == begun_.size())
        commit_.prepare(db_, prepared());
}

void FolderTransaction::commit(Table& table)
{
    commit_.committed(prepared());
    leave(table);
    table.state->commit();
}

void FolderTransaction::rollback(Table& table)
{
    commit_.rolledBack();
    leave(table);
    table.state->rollback();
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
