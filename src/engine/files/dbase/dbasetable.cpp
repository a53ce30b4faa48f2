#include "dbasetable.h"

#include "dbasereader.h"
#include "loadedtable.h"
#include "recordencoder.h"
#include "tablewriter.h"

#include "engine/error.h"
#include "engine/files/tablefile.h"

namespace engine::files {

namespace {

using dbase::LoadedTable;

// Whether the file at path starts with a FoxPro version byte; false when it
// cannot be read (reading the header then names the fault).
bool looksFoxPro(const std::filesystem::path& path)
{
    try {
        const dbase::PosixFile file = dbase::PosixFile::openForReading(path);
        char version = 0;
        if (file.readAt(0, &version, 1) != 1)
            return false;
        const auto v = static_cast<unsigned char>(version);
        return v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5 || v == 0xFB;
    } catch (const Error&) {
        return false;
    }
}

class DbaseTable : public TableFile {
public:
    DbaseTable(std::filesystem::path path, FileOptions options)
        : path_(std::move(path)), options_(std::move(options))
    {
    }

    std::vector<std::filesystem::path> files() const override
    {
        std::vector<std::filesystem::path> all{path_};
        if (const auto memo = memoPath())
            all.push_back(*memo);
        return all;
    }

    const std::vector<Field>& fields() override { return loaded().fields; }

    std::unique_ptr<RecordReader> read() override
    {
        return std::make_unique<dbase::DbaseReader>(loadedShared());
    }

    std::string whyReadOnly() override
    {
        const LoadedTable* t = nullptr;
        try {
            t = &loaded();
        } catch (const Error& e) {
            return e.what();
        }
        const std::string stem = path_.stem().string();
        const char* index = t->header.foxPro() ? ".cdx" : ".mdx";
        if (t->header.hasProductionIndex())
            return "table '" + t->fileName + "' has a production index ('" + stem + index +
                   "') that writing would leave stale; the table is read-only";
        if (t->header.hasMemoFields() && !t->memoPath)
            return "table '" + t->fileName + "' has memo fields but its memo file ('" + stem +
                   (t->header.foxPro() ? ".fpt" : ".dbt") + "') is missing; the table is read-only";
        return {};
    }

    std::string encode(const Record& values) override
    {
        const LoadedTable& t = loaded();
        std::optional<dbase::MemoFormat> memoFormat;
        if (t.memo)
            memoFormat = t.memo->format();
        return dbase::RecordEncoder(t.header, t.text, memoFormat, t.fileName).encode(values);
    }

    void write(const Changes& changes, const std::vector<std::filesystem::path>& targets) override
    {
        const LoadedTable& t = loaded();
        if (const std::string why = whyReadOnly(); !why.empty())
            throw Error(why);
        const std::size_t expected = t.memoPath ? 2 : 1;
        if (targets.size() != expected)
            throw Error("cannot write table '" + t.fileName + "': " + std::to_string(targets.size()) +
                        " target files for " + std::to_string(expected));
        std::optional<std::filesystem::path> memoTarget;
        if (t.memoPath)
            memoTarget = targets[1];
        dbase::writeTable(t, changes, targets[0], memoTarget);
    }

private:
    std::optional<std::filesystem::path> memoPath() const
    {
        if (table_)
            return table_->memoPath;
        return dbase::findMemoFile(path_, looksFoxPro(path_));
    }

    const LoadedTable& loaded() { return *loadedShared(); }

    const std::shared_ptr<const LoadedTable>& loadedShared()
    {
        if (!table_)
            table_ = LoadedTable::load(path_, options_);
        return table_;
    }

    std::filesystem::path path_;
    FileOptions options_;
    std::shared_ptr<const LoadedTable> table_;
};

} // namespace

std::unique_ptr<TableFile> openDbaseTable(const std::filesystem::path& path, const FileOptions& options)
{
    return std::make_unique<DbaseTable>(path, options);
}

} // namespace engine::files
