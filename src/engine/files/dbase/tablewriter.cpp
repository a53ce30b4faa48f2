#include "engine/files/dbase/tablewriter.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/dbase/memofile.h"
#include "engine/files/dbase/recordencoder.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"
#include "engine/posix/filewriter.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <ctime>
#include <map>
#include <vector>

namespace engine::files::dbase {

namespace {

constexpr std::size_t copyChunk = 1 << 20;
constexpr char endOfFile = 0x1A;

std::string le32Bytes(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

class Writer {
public:
    Writer(const LoadedTable& table, const ChangeSource& changes, posix::FileWriter& tableTarget,
           posix::FileWriter* memoTarget)
        : table_(table), h_(table.header), changes_(changes),
          source_(posix::FileReader::open(table.path, posix::FileReader::Kind::RegularOnly)),
          out_(tableTarget)
    {
        if (memoTarget) {
            if (!table.memo)
                fail("it has no memo file to write");
            compact_ = deadPassesLive();
            memo_.emplace(*table.memo, *memoTarget,
                          compact_ ? MemoWriter::Start::HeaderOnly : MemoWriter::Start::Copy);
        }
    }

    void run()
    {
        checkChanges();
        writeHeader();
        copyRecords();
        changes_.eachAppended([&](const std::string& encoded) { writeRecord(encoded); });
        out_.append(endOfFile);
        writeNextNumbers();
        if (memo_)
            memo_->finish();
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw Error(cannotWriteTable(table_.fileName) + what);
    }

    // A block number that a record's memo field holds; 0 for none.
    static std::uint64_t blockAt(std::string_view record, const DbaseField& f)
    {
        if (f.length == 4)
            return static_cast<unsigned char>(record[f.offset])
                | static_cast<std::uint64_t>(static_cast<unsigned char>(record[f.offset + 1])) << 8
                | static_cast<std::uint64_t>(static_cast<unsigned char>(record[f.offset + 2])) << 16
                | static_cast<std::uint64_t>(static_cast<unsigned char>(record[f.offset + 3])) << 24;
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < f.length && i < 10; ++i) {
            const char c = record[f.offset + i];
            if (c >= '0' && c <= '9')
                block = block * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return block;
    }

    static void setBlock(std::string& record, const DbaseField& f, std::uint64_t block)
    {
        if (f.length == 4) {
            record.replace(f.offset, 4, le32Bytes(static_cast<std::uint32_t>(block)));
            return;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%10llu", static_cast<unsigned long long>(block));
        record.replace(f.offset, 10, text, 10);
    }

    // Calls f for each memo field of a record that refers to a value already
    // in the memo file: those the pending values do not replace.
    template <typename F>
    void eachOldReference(std::string_view record, const std::vector<PendingValue>& pending, F&& f) const
    {
        for (std::size_t i = 0; i < h_.fields.size(); ++i) {
            const DbaseField& field = h_.fields[i];
            if (!field.inMemo()
                || std::any_of(pending.begin(), pending.end(),
                               [&](const PendingValue& m) { return m.field == i; }))
                continue;
            if (const std::uint64_t block = blockAt(record, field); block != 0)
                f(field, block);
        }
    }

    // The blocks that the values of one final record take.
    std::uint64_t liveBlocks(std::string_view record, const std::vector<PendingValue>& pending)
    {
        std::uint64_t blocks = 0;
        for (const PendingValue& m : pending)
            if (m.kind != PendingValue::Kind::NextNumber)
                blocks += table_.memo->blocksOf(m.bytes.size());
        eachOldReference(record, pending, [&](const DbaseField&, std::uint64_t block) {
            try {
                blocks += table_.memo->blocksOf(table_.memo->sizeOf(block));
            } catch (const Error&) {
                damaged_ = true; // such a file is copied as it is, never compacted
            }
        });
        return blocks;
    }

    // Whether the memo file, written as usual (its old blocks, then the new
    // values), would hold more dead blocks (values no record refers to)
    // than live ones: then it is written anew with the live values only.
    bool deadPassesLive()
    {
        const MemoFile& memo = *table_.memo;
        const std::uint64_t headerBlocks = (512 + memo.blockSize() - 1) / memo.blockSize();
        std::uint64_t live = 0;
        std::uint64_t added = 0;
        const auto take = [&](std::string_view record, const std::vector<PendingValue>& pending) {
            live += liveBlocks(record, pending);
            for (const PendingValue& m : pending)
                if (m.kind != PendingValue::Kind::NextNumber)
                    added += memo.blocksOf(m.bytes.size());
        };
        const std::size_t length = h_.recordLength;
        std::vector<char> record(length);
        std::uint64_t next = 0;
        const auto keepUpTo = [&](std::uint64_t end) {
            for (; next < end; ++next) {
                if (source_.readAt(h_.headerLength + next * length, record.data(), length) != length)
                    failShortened();
                take(std::string_view(record.data(), length), {});
            }
        };
        changes_.eachChanged([&](std::int64_t id, const std::string* replacement) {
            if (id < 0 || static_cast<std::uint64_t>(id) >= h_.recordCount)
                return; // copyRecords says so
            keepUpTo(static_cast<std::uint64_t>(id));
            if (replacement)
                take(recordPart(*replacement, length), pendingValues(*replacement, length));
            next = static_cast<std::uint64_t>(id) + 1;
        });
        keepUpTo(h_.recordCount);
        changes_.eachAppended([&](const std::string& encoded) {
            take(recordPart(encoded, length), pendingValues(encoded, length));
        });
        const std::uint64_t oldBlocks = (memo.file().size() + memo.blockSize() - 1) / memo.blockSize();
        const std::uint64_t total = std::max(oldBlocks, headerBlocks) + added;
        const std::uint64_t dead = total - headerBlocks > live ? total - headerBlocks - live : 0;
        return !damaged_ && dead > live;
    }

    // Copies the values that record refers to into the new memo file and
    // refers to them there (a compacted memo file has none of the old ones).
    void moveValues(std::string& record, const std::vector<PendingValue>& pending)
    {
        eachOldReference(record, pending, [&](const DbaseField& field, std::uint64_t block) {
            table_.memo->read(block, value_);
            setBlock(record, field, memo_->append(value_, table_.memo->binary(block)));
        });
    }

    void checkChanges() const
    {
        if (h_.recordCount + changes_.appendedCount() > 0xFFFFFFFFu)
            fail("it would hold more than 4294967295 records");
    }

    void writeHeader()
    {
        std::string header = table_.headerBytes;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // dBase counts the year from 1900, FoxPro within its century.
        header[1] = static_cast<char>(h_.foxPro() ? local.tm_year % 100 : local.tm_year);
        header[2] = static_cast<char>(local.tm_mon + 1);
        header[3] = static_cast<char>(local.tm_mday);
        const auto count = static_cast<std::uint32_t>(h_.recordCount + changes_.appendedCount());
        header.replace(4, 4, le32Bytes(count));
        out_.append(header);
    }

    // Copies the records, changing the ones the changes name.
    void copyRecords()
    {
        const std::size_t length = h_.recordLength;
        chunk_.resize(std::max<std::size_t>(1, copyChunk / length) * length);
        changes_.eachChanged([&](std::int64_t id, const std::string* replacement) {
            if (id < 0 || static_cast<std::uint64_t>(id) >= h_.recordCount)
                fail("record " + std::to_string(id) + " to " + (replacement ? "change" : "delete")
                     + " is not in the table");
            copyUpTo(static_cast<std::uint64_t>(id));
            if (replacement) {
                writeRecord(*replacement);
            } else {
                readRecords(copied_, 1);
                chunk_[0] = '*';
                appendCopied(std::string_view(chunk_.data(), length));
            }
            ++copied_;
        });
        copyUpTo(h_.recordCount);
    }

    // Copies the records from the next one not yet copied up to record end:
    // as they are (in the kernel where it can), or one by one when their
    // memo values move.
    void copyUpTo(std::uint64_t end)
    {
        if (!compact_ && end > copied_) {
            const std::uint64_t bytes = (end - copied_) * h_.recordLength;
            if (out_.copyFrom(source_.descriptor(), h_.headerLength + copied_ * h_.recordLength, bytes)
                != bytes)
                failShortened();
            copied_ = end;
            return;
        }
        const std::uint64_t perChunk = chunk_.size() / h_.recordLength;
        while (copied_ < end) {
            const std::uint64_t count = std::min<std::uint64_t>(perChunk, end - copied_);
            readRecords(copied_, count);
            const std::string_view records(chunk_.data(), static_cast<std::size_t>(count * h_.recordLength));
            for (std::size_t at = 0; at < records.size(); at += h_.recordLength)
                appendCopied(records.substr(at, h_.recordLength));
            copied_ += count;
        }
    }

    // Appends a record copied from the old file, its memo values moved when
    // the memo file is compacted.
    void appendCopied(std::string_view record)
    {
        if (!compact_) {
            out_.append(record);
            return;
        }
        copy_.assign(record);
        moveValues(copy_, {});
        out_.append(copy_);
    }

    void readRecords(std::uint64_t first, std::uint64_t count)
    {
        const std::size_t bytes = static_cast<std::size_t>(count * h_.recordLength);
        if (source_.readAt(h_.headerLength + first * h_.recordLength, chunk_.data(), bytes) != bytes)
            failShortened();
    }

    [[noreturn]] void failShortened() const
    {
        fail("the file ends before record " + std::to_string(h_.recordCount)
             + " (it was shortened after being read)");
    }

    // Writes one encoded record, placing its memo values in the memo file.
    void writeRecord(const std::string& encoded)
    {
        if (encoded.size() < h_.recordLength)
            fail("an encoded record of " + std::to_string(encoded.size()) + " bytes is shorter than " +
                 std::to_string(h_.recordLength));
        std::string record(recordPart(encoded, h_.recordLength));
        const std::vector<PendingValue> pending = pendingValues(encoded, h_.recordLength);
        if (compact_)
            moveValues(record, pending);
        for (const PendingValue& m : pending) {
            if (m.field >= h_.fields.size())
                fail("an encoded record refers to a field that the table does not have");
            const DbaseField& f = h_.fields[m.field];
            if (m.kind == PendingValue::Kind::NextNumber) {
                record.replace(f.offset, 4, le32Bytes(nextNumber(m.field)));
                continue;
            }
            if (!memo_ || !f.inMemo())
                fail("an encoded record has a memo value for field '" + f.name + "', which has none");
            setBlock(record, f, memo_->append(m.bytes, m.kind == PendingValue::Kind::BinaryMemo));
        }
        out_.append(record);
    }

    // The next number of an autoincrement field, which it then steps past.
    std::uint32_t nextNumber(std::size_t field)
    {
        const DbaseField& f = h_.fields[field];
        if (!f.autoIncrement)
            fail("field '" + f.name + "' is not an autoincrement field");
        auto [at, fresh] = next_.emplace(field, f.nextValue);
        const std::uint32_t value = at->second;
        if (value > static_cast<std::uint32_t>(INT32_MAX) - f.step)
            fail("autoincrement field '" + f.name + "' has no number left after " + std::to_string(value));
        at->second += f.step;
        return value;
    }

    // Each autoincrement field's next number in its field descriptor.
    void writeNextNumbers()
    {
        constexpr std::size_t descriptorLength = 32;
        constexpr std::size_t nextValueAt = 19;
        for (const auto& [field, next] : next_)
            out_.writeAt(dbasePrefixLength + field * descriptorLength + nextValueAt, le32Bytes(next));
    }

    const LoadedTable& table_;
    const DbaseHeader& h_;
    const ChangeSource& changes_;
    posix::FileReader source_;
    posix::FileWriter& out_;
    std::vector<char> chunk_;
    std::uint64_t copied_ = 0; // records of the source copied or replaced so far
    std::optional<MemoWriter> memo_;
    bool compact_ = false;     // the memo file is written anew with its live values
    bool damaged_ = false;     // a record refers to no value of the memo file
    std::string value_;        // a memo value being moved
    std::string copy_;         // a copied record whose memo references move
    std::map<std::size_t, std::uint32_t> next_; // autoincrement field -> next number
};

} // namespace

void writeTable(const LoadedTable& table, const ChangeSource& changes, posix::FileWriter& tableTarget,
                posix::FileWriter* memoTarget)
{
    Writer(table, changes, tableTarget, memoTarget).run();
}

} // namespace engine::files::dbase
