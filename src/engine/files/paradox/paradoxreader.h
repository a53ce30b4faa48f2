#pragma once

#include "engine/files/paradox/blockchain.h"
#include "engine/files/paradox/fielddecoder.h"
#include "engine/files/paradox/memofile.h"
#include "engine/files/paradox/paradoxheader.h"
#include "engine/files/paradox/pxdocument.h"
#include "engine/posix/filereader.h"

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::files::paradox {

// Reads the records of a Paradox table in the order of its block chain.
// The whole chain is checked when the reader is made, so a damaged table
// fails before its first row.
class ParadoxReader : public RecordReader {
public:
    // Throws Error naming the file when it cannot be read, or when its
    // fields are no longer expected (the file changed since it was listed).
    ParadoxReader(const std::filesystem::path& path, const std::filesystem::path& memoPath,
                  const std::vector<ParadoxField>& expected, const CodePage& codePage);

    bool next() override;
    std::int64_t recordId() const override { return recordId_; }
    Value cell(int column) override;

private:
    bool loadNextBlock();

    std::string fileName_;
    posix::FileReader file_;
    ParadoxHeader header_;
    std::vector<DataBlock> chain_;
    std::unique_ptr<PxDocument> doc_;
    MemoFile memo_;
    std::unique_ptr<FieldDecoder> decoder_;
    std::vector<char> run_;        // consecutive blocks read at once
    int runFirst_ = 0;             // number of the first block in run_, 0 when none
    int runBlocks_ = 0;
    const char* block_ = nullptr;  // the current block, inside run_
    std::size_t nextBlock_ = 0;    // index into chain_ of the block to load next
    int recordsInBlock_ = 0;
    int recordInBlock_ = -1;
    std::int64_t recordId_ = -1;
};

// Reads the header bytes of a Paradox table file (up to its header size).
std::string readHeaderBytes(const posix::FileReader& file);

} // namespace engine::files::paradox
