#include "engine/files/dbase/tablewriter.h"
#include "engine/files/tablefileerror.h"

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
    Writer(const LoadedTable& table, const Changes& changes, posix::FileWriter& tableTarget,
           posix::FileWriter* memoTarget)
        : table_(table), h_(table.header), changes_(changes),
          source_(posix::FileReader::open(table.path, posix::FileReader::Kind::RegularOnly)),
          out_(tableTarget)
    {
        if (memoTarget) {
            if (!table.memo)
                fail("it has no memo file to write");
            memo_.emplace(*table.memo, *memoTarget);
        }
    }

    void run()
    {
        checkChanges();
        writeHeader();
        copyRecords();
        for (const std::string& encoded : changes_.appended)
            writeRecord(encoded);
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

    void checkChanges() const
    {
        const auto beyond = [&](std::int64_t id) {
            return id < 0 || static_cast<std::uint64_t>(id) >= h_.recordCount;
        };
        for (std::int64_t id : changes_.deleted)
            if (beyond(id))
                fail("record " + std::to_string(id) + " to delete is not in the table");
        for (const auto& [id, encoded] : changes_.replaced)
            if (beyond(id))
                fail("record " + std::to_string(id) + " to change is not in the table");
        if (h_.recordCount + changes_.appended.size() > 0xFFFFFFFFu)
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
        const auto count = static_cast<std::uint32_t>(h_.recordCount + changes_.appended.size());
        header.replace(4, 4, le32Bytes(count));
        out_.append(header);
    }

    // Copies the records in large reads, changing the ones the changes name.
    void copyRecords()
    {
        const std::size_t length = h_.recordLength;
        std::vector<char> chunk(std::max<std::size_t>(1, copyChunk / length) * length);
        const std::uint64_t perChunk = chunk.size() / length;
        auto deleted = changes_.deleted.begin();
        auto replaced = changes_.replaced.begin();
        for (std::uint64_t first = 0; first < h_.recordCount; first += perChunk) {
            const std::uint64_t count = std::min<std::uint64_t>(perChunk, h_.recordCount - first);
            const std::size_t bytes = static_cast<std::size_t>(count * length);
            if (source_.readAt(h_.headerLength + first * length, chunk.data(), bytes) != bytes)
                fail("the file ends before record " + std::to_string(h_.recordCount) +
                     " (it was shortened after being read)");
            std::size_t copied = 0; // bytes of the chunk already written
            const auto end = static_cast<std::int64_t>(first + count);
            while (true) {
                const std::int64_t nextDeleted = deleted != changes_.deleted.end() ? *deleted : end;
                const std::int64_t nextReplaced = replaced != changes_.replaced.end() ? replaced->first : end;
                const std::int64_t id = std::min({nextDeleted, nextReplaced, end});
                const auto at = static_cast<std::size_t>(id - static_cast<std::int64_t>(first)) * length;
                out_.append(std::string_view(chunk.data() + copied, at - copied));
                copied = at;
                if (id == end)
                    break;
                if (id == nextDeleted) {
                    chunk[at] = '*';
                    out_.append(std::string_view(chunk.data() + at, length));
                    ++deleted;
                    if (id == nextReplaced)
                        ++replaced;
                } else {
                    writeRecord(replaced->second);
                    ++replaced;
                }
                copied = at + length;
            }
        }
    }

    // Writes one encoded record, placing its memo values in the memo file.
    void writeRecord(const std::string& encoded)
    {
        if (encoded.size() < h_.recordLength)
            fail("an encoded record of " + std::to_string(encoded.size()) + " bytes is shorter than " +
                 std::to_string(h_.recordLength));
        std::string record(recordPart(encoded, h_.recordLength));
        for (const PendingValue& m : pendingValues(encoded, h_.recordLength)) {
            if (m.field >= h_.fields.size())
                fail("an encoded record refers to a field that the table does not have");
            const DbaseField& f = h_.fields[m.field];
            if (m.kind == PendingValue::Kind::NextNumber) {
                record.replace(f.offset, 4, le32Bytes(nextNumber(m.field)));
                continue;
            }
            if (!memo_ || !f.inMemo())
                fail("an encoded record has a memo value for field '" + f.name + "', which has none");
            const std::uint64_t block = memo_->append(m.bytes, m.kind == PendingValue::Kind::BinaryMemo);
            if (f.length == 4) {
                record.replace(f.offset, 4, le32Bytes(static_cast<std::uint32_t>(block)));
            } else {
                char text[16];
                std::snprintf(text, sizeof text, "%10llu", static_cast<unsigned long long>(block));
                record.replace(f.offset, 10, text, 10);
            }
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
    const Changes& changes_;
    posix::FileReader source_;
    posix::FileWriter& out_;
    std::optional<MemoWriter> memo_;
    std::map<std::size_t, std::uint32_t> next_; // autoincrement field -> next number
};

} // namespace

void writeTable(const LoadedTable& table, const Changes& changes, posix::FileWriter& tableTarget,
                posix::FileWriter* memoTarget)
{
    Writer(table, changes, tableTarget, memoTarget).run();
}

} // namespace engine::files::dbase
