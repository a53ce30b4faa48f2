#pragma once

#include "engine/files/vtab/tablestates.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::files {

// A name that reaches a table file: the file's number, and whether the
// name is the file's stem (or its whole name).
struct FolderName {
    std::uint32_t table;
    bool stem;
};

// The stem of a file's name (without its folder), as
// std::filesystem::path::stem() gives it.
std::string_view stemOf(std::string_view fileName);

// The names that reach a folder's table files, found in any ASCII case. A
// hash table of numbers only, open addressing: the names are the files'
// own, in `files`, so a folder of many files costs two arrays and no
// allocation per name, and each look-up reads one slot.
class FolderNames {
public:
    FolderNames() = default;
    explicit FolderNames(const TableStates& files) : files_(&files) {}

    // Makes room for this many names, so that adding them never rehashes.
    void reserve(std::size_t names);
    // Adds the name that `named` stands for, unless one equal to it in
    // ASCII case is there: then returns that one.
    const FolderName* add(FolderName named);
    // Reads the slot of the name that `named` stands for into the cache:
    // adding many names in a row, each add() would otherwise wait for its
    // slot once the table outgrows the cache.
    void prefetch(FolderName named) const;
    const FolderName* find(std::string_view name) const;
    void erase(std::string_view name);
    // named's name as its file spells it.
    std::string_view spelling(FolderName named) const;

private:
    static constexpr std::uint32_t empty = UINT32_MAX;
    static constexpr std::uint32_t erased = UINT32_MAX - 1;

    struct Slot {
        std::uint32_t tag = 0;       // of the name's hash
        std::uint32_t entry = empty; // into entries_
    };

    // The slot of name, or the first free one (empty or erased) where it would go.
    std::size_t slotOf(std::string_view name, std::uint64_t hash, bool& found) const;
    void rehash(std::size_t size);

    const TableStates* files_ = nullptr;
    std::vector<FolderName> entries_;
    std::vector<Slot> slots_; // a power of two of them, at most three quarters used
    std::size_t used_ = 0;    // slots that are not empty, erased ones too
};

} // namespace engine::files
