#include "engine/files/foldertransaction.h"

#include "engine/files/commitjournal.h"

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
    if (std::find(begun_.begin(), begun_.end(), &table) == begun_.end())
        begun_.push_back(&table);
}

void FolderTransaction::sync(Table& table)
{
    table.state->prepareCommit();
    synced_.push_back(&table);
    if (synced_.size() == begun_.size())
        installPrepared();
}

void FolderTransaction::commit(Table& table)
{
    leave(table);
    table.state->commit();
}

void FolderTransaction::rollback(Table& table)
{
    leave(table);
    table.state->rollback();
}

void FolderTransaction::leave(const Table& table)
{
    forget(begun_, &table);
    forget(synced_, &table);
}

// Puts the prepared files of every table the transaction wrote in place,
// all of them or none.
void FolderTransaction::installPrepared() const
{
    std::vector<FileCommit*> commits;
    for (const Table* table : begun_)
        if (FileCommit* prepared = table->state->prepared();
            prepared && std::find(commits.begin(), commits.end(), prepared) == commits.end())
            commits.push_back(prepared);
    installCommits(commits);
}

} // namespace engine::files
