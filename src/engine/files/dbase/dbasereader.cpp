#include "engine/files/dbase/dbasereader.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <algorithm>
#include <cassert>

namespace engine::files::dbase {

namespace {

constexpr std::size_t chunkBytes = 1 << 20;
constexpr char deletedFlag = '*';

} // namespace

DbaseReader::DbaseReader(std::shared_ptr<const LoadedTable> table)
    : table_(std::move(table)),
      file_(posix::FileReader::open(table_->path, posix::FileReader::Kind::RegularOnly)),
      decoder_(table_->header, table_->text, table_->memo.get(), table_->fileName)
{
    const std::size_t length = table_->header.recordLength;
    chunk_.resize(std::max<std::size_t>(1, chunkBytes / length) * length);
}

void DbaseReader::fill()
{
    const DbaseHeader& h = table_->header;
    const std::uint64_t perChunk = chunk_.size() / h.recordLength;
    chunkFirst_ = index_;
    chunkCount_ = std::min<std::uint64_t>(perChunk, h.recordCount - index_);
    const std::size_t wanted = static_cast<std::size_t>(chunkCount_ * h.recordLength);
    const std::uint64_t offset = h.headerLength + chunkFirst_ * h.recordLength;
    if (file_.readAt(offset, chunk_.data(), wanted) != wanted)
        throw Error(cannotReadTable(table_->fileName) + "the file ends before record " +
                    std::to_string(h.recordCount) + " (it was shortened while being read)");
}

bool DbaseReader::next()
{
    const DbaseHeader& h = table_->header;
    while (index_ < h.recordCount) {
        if (index_ >= chunkFirst_ + chunkCount_)
            fill();
        current_ = chunk_.data() + (index_ - chunkFirst_) * h.recordLength;
        ++index_;
        if (*current_ != deletedFlag)
            return true;
    }
    current_ = nullptr;
    return false;
}

Value DbaseReader::cell(int column)
{
    assert(current_ && column >= 0 && static_cast<std::size_t>(column) < table_->columns.size());
    return decoder_.decode(table_->columns[static_cast<std::size_t>(column)], current_, index_);
}

} // namespace engine::files::dbase
