#include "engine/files/dbase/dbasetable.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/dbase/dbasereader.h"
#include "engine/files/dbase/loadedtable.h"
#include "engine/files/dbase/recordencoder.h"
#include "engine/files/dbase/tablewriter.h"

#include "engine/error.h"
#include "engine/files/vtab/tablefile.h"

namespace engine::files {

namespace {

using dbase::LoadedTable;

class DbaseTable : public TableFile {
public:
    DbaseTable(std::filesystem::path path, FileOptions options)
        : path_(std::move(path)), options_(std::move(options))
    {
    }

    // The table file and, when its header has memo fields, the memo file
    // found beside it. A table whose header cannot be read is its file alone.
    std::vector<std::filesystem::path> files() const override
    {
        std::vector<std::filesystem::path> all{path_};
        try {
            if (const auto& memo = loaded().memoPath)
                all.push_back(*memo);
        } catch (const Error&) {
        }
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

    void write(const ChangeSource& changes, std::vector<posix::FileWriter>& targets) override
    {
        const LoadedTable& t = loaded();
        if (const std::string why = whyReadOnly(); !why.empty())
            throw Error(why);
        const std::size_t expected = t.memoPath ? 2 : 1;
        if (targets.size() != expected)
            throw Error(cannotWriteTable(t.fileName) + std::to_string(targets.size()) +
                        " target files for " + std::to_string(expected));
        dbase::writeTable(t, changes, targets[0], t.memoPath ? &targets[1] : nullptr);
    }

private:
    const LoadedTable& loaded() const { return *loadedShared(); }

    const std::shared_ptr<const LoadedTable>& loadedShared() const
    {
        if (!table_)
            table_ = LoadedTable::load(path_, options_);
        return table_;
    }

    std::filesystem::path path_;
    FileOptions options_;
    mutable std::shared_ptr<const LoadedTable> table_; // read on first use
};

} // namespace

std::unique_ptr<TableFile> openDbaseTable(const std::filesystem::path& path, const FileOptions& options)
{
    return std::make_unique<DbaseTable>(path, options);
}

} // namespace engine::files
