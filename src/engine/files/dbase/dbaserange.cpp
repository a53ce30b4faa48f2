#include "engine/files/dbase/dbaserange.h"

#include "engine/files/dbase/celldecoder.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

namespace engine::files::dbase {

namespace {

constexpr char deletedFlag = '*';
// How many records pass between two looks at the stop.
constexpr std::uint64_t stopStride = 256;

} // namespace

bool dbaseReadRange(const LoadedTable& table, const posix::FileReader& file, std::uint64_t first,
                    std::uint64_t count, const std::vector<int>& columns, const ReadAheadStop* stop,
                    DbaseRange& out)
{
    const DbaseHeader& h = table.header;
    out.first = first;
    out.count = count;
    out.recordLength = h.recordLength;
    out.records.resize(static_cast<std::size_t>(count * h.recordLength));
    out.cells.reset(static_cast<std::size_t>(count), columns, table.columns.size());
    if (file.readAt(h.headerLength + first * h.recordLength, out.records.data(), out.records.size()) !=
        out.records.size())
        throw Error(cannotReadTable(table.fileName) + "the file ends before record " +
                    std::to_string(h.recordCount) + " (it was shortened while being read)");
    out.live.clear();
    for (std::uint32_t i = 0; i < count; ++i)
        if (*out.record(i) != deletedFlag)
            out.live.push_back(i);
    if (columns.empty())
        return true;
    CellDecoder decoder(h, table.text, table.memo.get(), table.fileName);
    for (std::size_t n = 0; n < out.live.size(); ++n) {
        if (stop && n % stopStride == 0 && stop->requested())
            return false;
        const std::uint32_t i = out.live[n];
        const char* record = out.record(i);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::size_t field = table.columns[static_cast<std::size_t>(columns[k])];
            if (h.fields[field].inMemo())
                continue; // the memo file is the reader's
            try {
                out.cells.keep(i, k, decoder.decode(field, record, first + i + 1));
            } catch (const Error&) {
                // left to the reader, which meets the failure where it would alone
            }
        }
    }
    return true;
}

} // namespace engine::files::dbase
