/*
 * Hands out the state of each table file of a folder by its number, creating it on first request
 * and returning the same one afterwards. A number is a position in names_, and add() appends, so
 * earlier numbers keep their meaning.
 */
#include "engine/files/vtab/tablestates.h"

#include "engine/files/vtab/tableformats.h"

#include <stdexcept>

namespace engine::files {

TableStates::TableStates(std::filesystem::path directory, std::vector<std::string> fileNames,
                         FileOptions options)
    : directory_(std::move(directory)), names_(std::move(fileNames)), options_(std::move(options))
{
}

const std::shared_ptr<TableState>& TableStates::at(std::size_t index)
{
    if (index >= names_.size())
        throw std::out_of_range("no table file number " + std::to_string(index));
    std::shared_ptr<TableState>& state = states_[index];
    if (!state) {
        const std::filesystem::path path = directory_ / names_[index];
        // The opener holds its own copies, so a state may outlive this object.
        state = std::make_shared<TableState>(
            path, [path, options = options_] { return openTableFile(path, options); });
    }
    return state;
}

const std::shared_ptr<TableState>& TableStates::add(std::string fileName)
{
    names_.push_back(std::move(fileName));
    return at(names_.size() - 1);
}

} // namespace engine::files
