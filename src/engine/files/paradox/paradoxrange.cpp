#include "engine/files/paradox/paradoxrange.h"

#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <algorithm>
#include <cstring>

namespace engine::files::paradox {

namespace {

constexpr std::size_t blockHeadSize = 6;
// Blocks mostly follow each other in the file; they are read in runs of this
// many bytes.
constexpr int runBytes = 256 * 1024;

// Whether the reader decodes a field of this type itself: memos and blobs
// from the memo file, BCD numbers through pxlib.
bool readersOwn(ParadoxType type)
{
    switch (type) {
    case ParadoxType::Memo: case ParadoxType::FormattedMemo: case ParadoxType::Blob:
    case ParadoxType::Ole: case ParadoxType::Graphic: case ParadoxType::Bcd:
        return true;
    default:
        return false;
    }
}

} // namespace

BlockRuns::BlockRuns(const posix::FileReader& file, const ParadoxHeader& header, std::string fileName)
    : file_(file), header_(header), fileName_(std::move(fileName)),
      run_(static_cast<std::size_t>(std::max(1, runBytes / header.blockSize) * header.blockSize))
{
}

const char* BlockRuns::block(int number)
{
    if (number < runFirst_ || number >= runFirst_ + runBlocks_) {
        const int capacity = static_cast<int>(run_.size()) / header_.blockSize;
        runBlocks_ = std::min(capacity, header_.fileBlocks - number + 1);
        runFirst_ = number;
        if (!file_.readFully(blockOffset(header_, number), run_.data(),
                             static_cast<std::size_t>(runBlocks_) * static_cast<std::size_t>(header_.blockSize))) {
            runFirst_ = runBlocks_ = 0;
            throw Error(cannotReadTable(fileName_) + "block " + std::to_string(number) + " cannot be read");
        }
    }
    return run_.data()
        + static_cast<std::size_t>(number - runFirst_) * static_cast<std::size_t>(header_.blockSize);
}

bool paradoxReadRange(BlockRuns& runs, const ParadoxHeader& header, const std::vector<DataBlock>& chain,
                      std::size_t from, std::size_t to, const std::vector<int>& columns,
                      FieldDecoder* decoder, std::int64_t firstRecord, const ReadAheadStop* stop,
                      ParadoxRange& out)
{
    const auto blockSize = static_cast<std::size_t>(header.blockSize);
    out.first = from;
    out.blocks.clear();
    out.records.clear();
    out.bytes.resize((to - from) * blockSize);
    std::size_t records = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (stop && stop->requested())
            return false;
        char* at = out.bytes.data() + (i - from) * blockSize;
        std::memcpy(at, runs.block(chain[i].number), blockSize);
        out.blocks.push_back(at);
        out.records.push_back(records);
        records += static_cast<std::size_t>(chain[i].records);
    }
    out.cells.reset(records, columns, header.fields.size());
    if (columns.empty() || !decoder)
        return true;
    const auto recordSize = static_cast<std::size_t>(header.recordSize);
    for (std::size_t b = 0; b < out.blocks.size(); ++b) {
        const char* recordsAt = out.blocks[b] + blockHeadSize;
        for (int r = 0; r < chain[from + b].records; ++r) {
            const std::size_t place = out.records[b] + static_cast<std::size_t>(r);
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (readersOwn(header.fields[static_cast<std::size_t>(columns[k])].type))
                    continue;
                try {
                    out.cells.keep(place, k,
                                   decoder->decode(columns[k], recordsAt + static_cast<std::size_t>(r) * recordSize,
                                                   firstRecord + static_cast<std::int64_t>(place)));
                } catch (const Error&) {
                    // left to the reader, which meets the failure where it would alone
                }
            }
        }
    }
    return true;
}

} // namespace engine::files::paradox
