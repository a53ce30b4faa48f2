/*
 * Chooses the reader of a table file from the extension of its name. The name tests and
 * openTableFile() share lowerExtension(), so case never matters; the extensions in
 * isTableFileName() must match those openTableFile() handles.
 */
#include "engine/files/vtab/tableformats.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/csv/csvtable.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/files/paradox/paradoxtable.h"
#include "engine/files/vtab/unreadabletable.h"

#include <string>

namespace engine::files {

std::string lowerExtension(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // ".csv" has its only dot at 0 and so no extension. ".." needs its own test because its last
    // dot is at 1.
    if (dot == std::string_view::npos || dot == 0 || fileName == "..")
        return {};
    std::string ext(fileName.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool hasTableFileExtension(std::string_view fileName)
{
    const std::string ext = lowerExtension(fileName);
    return ext == ".csv" || ext == ".tsv" || ext == ".tab" || ext == ".dbf";
}

bool isTableFileName(std::string_view fileName)
{
    const std::string ext = lowerExtension(fileName);
    return ext == ".csv" || ext == ".tsv" || ext == ".tab" || ext == ".dbf" || ext == ".db" || ext == ".sqlite"
        || ext == ".sqlite3" || ext == ".db3";
}

std::unique_ptr<TableFile> openTableFile(const std::filesystem::path& path,
                                         const FileOptions& options)
{
    const std::string ext = lowerExtension(path.filename().native());
    if (ext == ".csv")
        return std::make_unique<CsvTable>(path, ',', options);
    if (ext == ".tsv" || ext == ".tab")
        return std::make_unique<CsvTable>(path, '\t', options);
    if (ext == ".dbf")
        return openDbaseTable(path, options);
    // Comes before the general .db case, which would otherwise take Paradox tables too.
    if (ext == ".db" && isParadoxTable(path))
        return openParadoxTable(path, options);
    // Gives a table object that carries the message instead of null, so a database-named file is
    // told apart from a name no format reads.
    if (ext == ".db" || ext == ".sqlite" || ext == ".sqlite3" || ext == ".db3")
        return std::make_unique<UnreadableTable>(
            path, cannotReadTable(path.filename().string())
                      + "file is not a database, nor a table of a format that Tarnwick reads");
    return nullptr;
}

} // namespace engine::files
