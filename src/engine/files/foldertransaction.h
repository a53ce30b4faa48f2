#pragma once

#include "engine/files/tablestate.h"

#include <memory>
#include <vector>

namespace engine::files {

// The transaction over a folder's table files: the files of every table it
// wrote are put in place together, all or none, once the last of them is
// prepared.
class FolderTransaction {
public:
    // One table under one of its names: SQLite begins, syncs and ends the
    // transaction on each name apart.
    struct Table {
        std::shared_ptr<TableState> state;
    };

    // The transaction reaches table (again): takes its file afresh when it
    // changed. Throws Error.
    void begin(Table& table);
    // Writes and flushes the table's new version; the last table puts every
    // prepared version in place. SQLite ignores what a commit returns, so
    // this is the last point where a commit can fail. Throws Error.
    void sync(Table& table);
    // The commit or rollback reached table. Throws Error.
    void commit(Table& table);
    void rollback(Table& table);

private:
    void leave(const Table& table);
    void installPrepared() const;

    std::vector<Table*> begun_;  // in the order of their first write
    std::vector<Table*> synced_; // prepared for the commit
};

} // namespace engine::files
