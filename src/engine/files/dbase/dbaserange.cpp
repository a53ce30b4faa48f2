#include "engine/files/dbase/dbaserange.h"

#include "engine/files/dbase/celldecoder.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

namespace engine::files::dbase {

namespace {

constexpr char deletedFlag = '*';
// How many records pass between two looks at the stop.
constexpr std::uint64_t stopStride = 256;

// The cell of a value the decoder gave for a record of `range`: its bytes
// stay where they are when they lie in the range's records, else they are
// copied into its texts.
DbaseCell cellOf(const Value& v, DbaseRange& range)
{
    DbaseCell c;
    c.later = false;
    c.type = v.type;
    switch (v.type) {
    case ValueType::Null:
        break;
    case ValueType::Integer:
        c.integer = v.integer;
        break;
    case ValueType::Real:
        c.real = v.real;
        break;
    case ValueType::Text:
    case ValueType::Blob:
    case ValueType::Decimal: {
        c.size = static_cast<std::uint32_t>(v.bytes.size());
        const char* records = range.records.data();
        if (v.bytes.data() >= records && v.bytes.data() + v.bytes.size() <= records + range.records.size()) {
            c.offset = static_cast<std::size_t>(v.bytes.data() - records);
        } else {
            c.inTexts = true;
            c.offset = range.texts.size();
            range.texts.append(v.bytes);
        }
        break;
    }
    }
    return c;
}

} // namespace

Value DbaseRange::value(const DbaseCell& c) const
{
    Value v;
    v.type = c.type;
    switch (c.type) {
    case ValueType::Null:
        break;
    case ValueType::Integer:
        v.integer = c.integer;
        break;
    case ValueType::Real:
        v.real = c.real;
        break;
    case ValueType::Text:
    case ValueType::Blob:
    case ValueType::Decimal:
        v.bytes = c.inTexts ? std::string_view(texts).substr(c.offset, c.size)
                            : std::string_view(records.data() + c.offset, c.size);
        break;
    }
    return v;
}

bool dbaseReadRange(const LoadedTable& table, const posix::FileReader& file, std::uint64_t first,
                    std::uint64_t count, const std::vector<int>& columns, const ReadAheadStop* stop,
                    DbaseRange& out)
{
    const DbaseHeader& h = table.header;
    out.first = first;
    out.count = count;
    out.recordLength = h.recordLength;
    out.records.resize(static_cast<std::size_t>(count * h.recordLength));
    out.slots.clear();
    out.cells.clear();
    out.texts.clear();
    out.decoded = columns.size();
    if (file.readAt(h.headerLength + first * h.recordLength, out.records.data(), out.records.size()) !=
        out.records.size())
        throw Error(cannotReadTable(table.fileName) + "the file ends before record " +
                    std::to_string(h.recordCount) + " (it was shortened while being read)");
    if (columns.empty())
        return true;
    out.slots.assign(table.columns.size(), -1);
    for (std::size_t i = 0; i < columns.size(); ++i)
        out.slots[static_cast<std::size_t>(columns[i])] = static_cast<int>(i);
    out.cells.resize(static_cast<std::size_t>(count) * columns.size());
    CellDecoder decoder(h, table.text, table.memo.get(), table.fileName);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (stop && i % stopStride == 0 && stop->requested())
            return false;
        const char* record = out.record(i);
        if (*record == deletedFlag)
            continue;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::size_t field = table.columns[static_cast<std::size_t>(columns[k])];
            if (h.fields[field].inMemo())
                continue; // the memo file is the reader's
            try {
                out.cells[static_cast<std::size_t>(i) * columns.size() + k] =
                    cellOf(decoder.decode(field, record, first + i + 1), out);
            } catch (const Error&) {
                // left to the reader, which meets the failure where it would alone
            }
        }
    }
    return true;
}

} // namespace engine::files::dbase
