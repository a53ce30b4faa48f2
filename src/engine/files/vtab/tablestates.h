#pragma once

#include "engine/files/vtab/tablefile.h"
#include "engine/files/vtab/tablestate.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::files {

// The table files of a folder, by number, as a connection's module and its
// list share them: the state of each is made the first time it is asked
// for, so that a connect to a folder of many files makes none.
class TableStates {
public:
    // fileNames without the folder.
    TableStates(std::filesystem::path directory, std::vector<std::string> fileNames, FileOptions options);
    TableStates(const TableStates&) = delete;
    TableStates& operator=(const TableStates&) = delete;

    std::size_t size() const { return names_.size(); }
    // Of table `index`, without the folder.
    const std::string& fileName(std::size_t index) const { return names_[index]; }
    // The state of table `index` (< size()), made at the first call.
    const std::shared_ptr<TableState>& at(std::size_t index);
    // A table file that a statement made in the folder; its number is the last.
    const std::shared_ptr<TableState>& add(std::string fileName);

    const std::filesystem::path& directory() const { return directory_; }
    const FileOptions& options() const { return options_; }

private:
    std::filesystem::path directory_;
    std::vector<std::string> names_;
    std::unordered_map<std::size_t, std::shared_ptr<TableState>> states_; // those asked for
    FileOptions options_;
};

} // namespace engine::files
