#include "engine/files/paradox/paradoxreader.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <algorithm>
#include <cassert>

namespace engine::files::paradox {

namespace {

constexpr std::size_t blockHeadSize = 6;
constexpr std::size_t largestHeader = 0xFFFF;
// Blocks mostly follow each other in the file; they are read in runs of this
// many bytes.
constexpr int runBytes = 256 * 1024;

bool sameFields(const std::vector<ParadoxField>& a, const std::vector<ParadoxField>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ParadoxField& x, const ParadoxField& y) {
                          return x.type == y.type && x.size == y.size && x.decimals == y.decimals
                              && x.name == y.name;
                      });
}

} // namespace

std::string readHeaderBytes(const posix::FileReader& file)
{
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), largestHeader)),
                      '\0');
    if (!file.readFully(0, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

ParadoxReader::ParadoxReader(const std::filesystem::path& path,
                             const std::filesystem::path& memoPath,
                             const std::vector<ParadoxField>& expected, const CodePage& codePage)
    : fileName_(path.filename().string()), file_(posix::FileReader::open(path, posix::FileReader::Kind::RegularOnly)),
      memo_(memoPath)
{
    std::string headerBytes = readHeaderBytes(file_);
    header_ = parseParadoxHeader(headerBytes, file_.size(), fileName_);
    headerBytes.resize(std::min(headerBytes.size(), static_cast<std::size_t>(header_.headerSize)));
    if (!sameFields(header_.fields, expected))
        throw Error(cannotReadTable(fileName_)
                    + "its fields changed since the folder was opened; open it again");
    chain_ = readBlockChain(file_, header_, fileName_);
    // pxlib walks the chain too as it opens a table, reading each block whole;
    // it is given the checked header and block heads, zeros elsewhere.
    doc_ = std::make_unique<PxDocument>(
        std::make_unique<CheckedImage>(std::move(headerBytes), header_, chain_), header_, fileName_);
    decoder_ = std::make_unique<FieldDecoder>(*doc_, header_, codePage, memo_, fileName_);
    run_.resize(static_cast<std::size_t>(std::max(1, runBytes / header_.blockSize) * header_.blockSize));
}

bool ParadoxReader::loadNextBlock()
{
    while (nextBlock_ < chain_.size()) {
        const DataBlock& b = chain_[nextBlock_++];
        if (b.records == 0)
            continue;
        if (b.number < runFirst_ || b.number >= runFirst_ + runBlocks_) {
            const int capacity = static_cast<int>(run_.size()) / header_.blockSize;
            runBlocks_ = std::min(capacity, header_.fileBlocks - b.number + 1);
            runFirst_ = b.number;
            if (!file_.readFully(blockOffset(header_, b.number), run_.data(),
                                static_cast<std::size_t>(runBlocks_)
                                    * static_cast<std::size_t>(header_.blockSize))) {
                runFirst_ = runBlocks_ = 0;
                throw Error(cannotReadTable(fileName_) + "block "
                            + std::to_string(b.number) + " cannot be read");
            }
        }
        block_ = run_.data()
            + static_cast<std::size_t>(b.number - runFirst_) * static_cast<std::size_t>(header_.blockSize);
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
    assert(block_ != nullptr && recordInBlock_ < recordsInBlock_ && "cell() of no record");
    const char* record = block_ + blockHeadSize
        + static_cast<std::size_t>(recordInBlock_) * static_cast<std::size_t>(header_.recordSize);
    return decoder_->decode(column, record, recordId_ + 1);
}

} // namespace engine::files::paradox
