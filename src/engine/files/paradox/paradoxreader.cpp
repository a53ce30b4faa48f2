#include "engine/files/paradox/paradoxreader.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <algorithm>
#include <cassert>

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

// Ranges of about `bytes` over the chain's blocks; with workers, the first
// is an eighth of one, so that the first rows come soon and show which
// columns are used. Alone, one block each: the reader reads its blocks in
// runs of its own.
std::vector<std::size_t> rangeBounds(std::size_t blocks, std::size_t step, bool ahead)
{
    std::vector<std::size_t> bounds{0};
    if (blocks == 0)
        return bounds;
    if (!ahead)
        step = 1;
    for (std::size_t at = ahead ? std::max<std::size_t>(step / 8, 1) : step; at < blocks; at += step)
        bounds.push_back(at);
    bounds.push_back(blocks);
    return bounds;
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
    : fileName_(path.filename().string()),
      file_(std::make_shared<const posix::FileReader>(
          posix::FileReader::open(path, posix::FileReader::Kind::RegularOnly))),
      memo_(memoPath), asked_(expected.size())
{
    ready_.asked = asked_.counts();
    std::string headerBytes = readHeaderBytes(*file_);
    header_ = parseParadoxHeader(headerBytes, file_->size(), fileName_);
    headerBytes.resize(std::min(headerBytes.size(), static_cast<std::size_t>(header_.headerSize)));
    if (!sameFields(header_.fields, expected))
        throw Error(cannotReadTable(fileName_)
                    + "its fields changed since the folder was opened; open it again");
    chain_ = readBlockChain(*file_, header_, fileName_);
    std::int64_t records = 0;
    for (const DataBlock& b : chain_) {
        recordsBefore_.push_back(records);
        records += b.records;
    }
    // pxlib walks the chain too as it opens a table, reading each block whole;
    // it is given the checked header and block heads, zeros elsewhere.
    doc_ = std::make_unique<PxDocument>(
        std::make_unique<CheckedImage>(std::move(headerBytes), header_, chain_), header_, fileName_);
    decoder_ = std::make_unique<FieldDecoder>(*doc_, header_, codePage, memo_, fileName_);
    runs_ = std::make_unique<BlockRuns>(*file_, header_, fileName_);

    const auto blockSize = static_cast<std::size_t>(header_.blockSize);
    const ReadAheadPlan plan = planReadAhead(chain_.size() * blockSize);
    bounds_ = rangeBounds(chain_.size(), std::max<std::size_t>(1, plan.rangeBytes / blockSize), plan.workers > 0);
    if (plan.workers == 0)
        return;
    // The workers' decoders share the reader's pxlib document and memo file,
    // which they never use: the fields that need them are the reader's.
    auto decode = [this, codePage](std::size_t from, std::size_t to, std::unique_ptr<ReadAheadRange> into,
                                   const ReadAheadStop& stop) {
        core_.keepOff();
        std::unique_ptr<ReadAheadRange> range = into ? std::move(into) : std::make_unique<ParadoxRange>();
        BlockRuns runs(*file_, header_, fileName_);
        FieldDecoder decoder(*doc_, header_, codePage, memo_, fileName_);
        if (!paradoxReadRange(runs, header_, chain_, from, to, asked_.decoded(), &decoder,
                              recordsBefore_[from] + 1, &stop, static_cast<ParadoxRange&>(*range)))
            range.reset();
        return range;
    };
    // The reader reads the first range itself (the first rows come as soon
    // as without workers); the workers start after it (takeAhead) and decode
    // the columns it used.
    ahead_ = std::make_unique<ReadAhead>(bounds_, std::move(decode), plan.workers, plan.ahead, 0,
                                         plan.readerWaits);
}

ParadoxReader::~ParadoxReader() = default;

std::uint64_t ParadoxReader::recordsIn(const ParadoxRange& range) const
{
    if (range.blocks.empty())
        return 0;
    const std::size_t last = range.first + range.blocks.size() - 1;
    return static_cast<std::uint64_t>(recordsBefore_[last] + chain_[last].records - recordsBefore_[range.first]);
}

// The next range of blocks; read here where no worker read it: a single
// block stays in the reader's runs, more are copied out of them.
bool ParadoxReader::takeRange()
{
    if (index_ + 1 >= bounds_.size())
        return false;
    std::unique_ptr<ParadoxRange> range = std::move(range_);
    if (ahead_) {
        if (range)
            asked_.learn(recordsIn(*range));
        range.reset(static_cast<ParadoxRange*>(takeAhead(*ahead_, std::move(range), index_).release()));
    }
    const std::size_t from = bounds_[index_];
    const std::size_t to = bounds_[index_ + 1];
    if (!range) {
        range = std::make_unique<ParadoxRange>();
        paradoxReadRange(*runs_, header_, chain_, from, to, {}, nullptr, recordsBefore_[from] + 1, nullptr, *range);
    } else if (!ahead_) {
        range->first = from;
        range->blocks.assign(1, runs_->block(chain_[from].number));
        range->records.assign(1, 0);
        range->cells.reset(0, {}, 0);
    }
    range_ = std::move(range);
    core_.note();
    ready_.cells = nullptr;
    ready_.places = range_->cells.places();
    ready_.texts = range_->cells.texts();
    ++index_;
    return true;
}

bool ParadoxReader::next()
{
    for (;;) {
        if (range_ && record_ && recordInBlock_ + 1 < chain_[range_->first + block_].records) {
            ++recordInBlock_;
        } else if (range_ && record_ && block_ + 1 < range_->blocks.size()) {
            ++block_;
            recordInBlock_ = 0;
        } else {
            if (!takeRange()) {
                record_ = nullptr;
                ready_.cells = nullptr;
                return false;
            }
            block_ = 0;
            recordInBlock_ = 0;
        }
        if (recordInBlock_ >= chain_[range_->first + block_].records) {
            record_ = range_->blocks[block_]; // a block without records
            continue;
        }
        record_ = range_->blocks[block_] + blockHeadSize
            + static_cast<std::size_t>(recordInBlock_) * static_cast<std::size_t>(header_.recordSize);
        ++recordId_;
        ready_.cells = range_->cells.row(place());
        return true;
    }
}

Value ParadoxReader::cell(int column)
{
    assert(record_ != nullptr && "cell() of no record");
    asked_.ask(column);
    if (const ReadyCell* c = range_->cells.cell(place(), column))
        return range_->cells.value(*c);
    return decoder_->decode(column, record_, recordId_ + 1);
}

} // namespace engine::files::paradox
