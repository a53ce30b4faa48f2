#pragma once

#include "engine/files/dbase/dbaseheader.h"
#include "engine/files/dbase/memofile.h"
#include "engine/files/dbase/tabletext.h"

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::files::dbase {

// What a table's header and memo file say, read once and shared by the
// table and its readers.
struct LoadedTable {
    std::filesystem::path path;
    std::string fileName;
    std::string headerBytes; // the header as in the file
    std::uint64_t fileSize = 0;
    DbaseHeader header;
    TableText text;
    std::vector<Field> fields;        // the visible fields, as columns
    std::vector<std::size_t> columns; // column -> index into header.fields
    std::optional<std::filesystem::path> memoPath; // found beside the table
    std::shared_ptr<const MemoFile> memo;          // when memoPath is set

    // Reads the header (and opens the memo file). Throws Error naming the file.
    static std::shared_ptr<const LoadedTable> load(const std::filesystem::path& path,
                                                   const FileOptions& options);
};

// The memo file beside a table: its name with a .dbt or .fpt extension in
// any case, the one that the table's kind uses first. None when neither exists.
std::optional<std::filesystem::path> findMemoFile(const std::filesystem::path& table, bool foxPro);

// The file beside path with its stem and the extension ext, in any case.
std::optional<std::filesystem::path> findSibling(const std::filesystem::path& path,
                                                 std::string_view ext);

} // namespace engine::files::dbase
