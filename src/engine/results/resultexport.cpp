#include "engine/results/resultexport.h"

#include "engine/error.h"
#include "engine/results/delimitedtext.h"
#include "engine/results/resultcache.h"
#include "engine/results/savedfile.h"

#include <optional>
#include <string>

namespace engine {

namespace {

// Text gathered before it goes to the file in one write.
constexpr std::size_t chunkBytes = 1u << 20;

class Export {
public:
    Export(const std::filesystem::path& path, char delimiter, std::atomic<std::uint64_t>& written)
        : text_(delimiter), written_(written)
    {
        writing([&] { file_.emplace(path); });
        chunk_.reserve(chunkBytes + chunkBytes / 4);
    }

    void titles(const std::vector<Column>& columns) { text_.appendTitles(columns, chunk_); }

    void rows(const RowBatch& batch, std::size_t from)
    {
        for (std::size_t row = from; row < batch.rowCount(); ++row) {
            text_.appendRow(batch, row, chunk_);
            if (chunk_.size() >= chunkBytes)
                flush();
        }
        written_ += batch.rowCount() - from;
    }

    void commit()
    {
        flush();
        writing([&] { file_->commit(); });
    }

private:
    void flush()
    {
        writing([&] { file_->out().append(chunk_); });
        chunk_.clear();
    }

    template <typename Work>
    static void writing(Work&& work)
    {
        try {
            work();
        } catch (const Error& e) {
            throw SaveError(e.what());
        }
    }

    std::optional<SavedFile> file_;
    DelimitedText text_;
    std::string chunk_;
    std::atomic<std::uint64_t>& written_;
};

} // namespace

bool saveResult(ResultCache& result, const std::filesystem::path& path, char delimiter,
                const std::atomic<bool>& stop, std::atomic<std::uint64_t>& written)
{
    Export out(path, delimiter, written);
    out.titles(result.columns());
    std::size_t row = 0;
    while (row < result.rowCount()) {
        if (stop)
            return false;
        const ResultCache::Batch batch = result.batchAt(row);
        out.rows(*batch.rows, row - batch.firstRow);
        row = batch.firstRow + batch.rows->rowCount();
    }
    while (!result.atEnd()) {
        if (stop)
            return false;
        result.fetchBatch([&](const RowBatch& batch) { out.rows(batch, 0); });
    }
    if (stop)
        return false;
    out.commit();
    return true;
}

} // namespace engine
