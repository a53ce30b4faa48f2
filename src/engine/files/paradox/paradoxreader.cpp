#include "paradoxreader.h"

#include "engine/error.h"

#include <algorithm>

namespace engine::files::paradox {

namespace {

constexpr std::size_t blockHeadSize = 6;
constexpr std::size_t largestHeader = 0xFFFF;

bool sameFields(const std::vector<ParadoxField>& a, const std::vector<ParadoxField>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ParadoxField& x, const ParadoxField& y) {
                          return x.type == y.type && x.size == y.size && x.decimals == y.decimals
                              && x.name == y.name;
                      });
}

} // namespace

std::string readHeaderBytes(const ReadOnlyFile& file)
{
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), largestHeader)),
                      '\0');
    if (!file.readAt(0, bytes.size(), bytes.data()))
        bytes.clear();
    return bytes;
}

ParadoxReader::ParadoxReader(const std::filesystem::path& path,
                             const std::filesystem::path& memoPath,
                             const std::vector<ParadoxField>& expected, const CodePage& codePage)
    : fileName_(path.filename().string()), file_(path),
      header_(parseParadoxHeader(readHeaderBytes(file_), file_.size(), fileName_)),
      memo_(memoPath)
{
    if (!sameFields(header_.fields, expected))
        throw Error("cannot read table '" + fileName_
                    + "': its fields changed since the folder was opened; open it again");
    chain_ = readBlockChain(file_, header_, fileName_);
    doc_ = std::make_unique<PxDocument>(file_.newStream(), header_, fileName_);
    decoder_ = std::make_unique<FieldDecoder>(*doc_, header_, codePage, memo_, fileName_);
    block_.resize(static_cast<std::size_t>(header_.blockSize));
}

bool ParadoxReader::loadNextBlock()
{
    while (nextBlock_ < chain_.size()) {
        const DataBlock& b = chain_[nextBlock_++];
        if (b.records == 0)
            continue;
        if (!file_.readAt(blockOffset(header_, b.number), block_.size(), block_.data()))
            throw Error("cannot read table '" + fileName_ + "': block " + std::to_string(b.number)
                        + " cannot be read");
        recordsInBlock_ = b.records;
        recordInBlock_ = 0;
        return true;
    }
    return false;
}

bool ParadoxReader::next()
{
    if (recordInBlock_ >= 0 && recordInBlock_ + 1 < recordsInBlock_) {
        ++recordInBlock_;
    } else if (!loadNextBlock()) {
        recordInBlock_ = recordsInBlock_ = 0;
        return false;
    }
    ++recordId_;
    return true;
}

Value ParadoxReader::cell(int column)
{
    const char* record = block_.data() + blockHeadSize
        + static_cast<std::size_t>(recordInBlock_) * static_cast<std::size_t>(header_.recordSize);
    return decoder_->decode(column, record, recordId_ + 1);
}

} // namespace engine::files::paradox
