#include "engine/rowbatch.h"

#include "engine/error.h"

#include <cassert>
#include <cstring>
#include <limits>

// Layout of one value in data_: a one-byte ValueType tag, then
//   Null: nothing; Integer: 8 bytes (int64); Real: 8 bytes (double);
//   Text, Blob, Decimal: a 4-byte length, then that many bytes.
// All in the machine's own byte order: the flat form never leaves the process.

namespace engine {

namespace {

constexpr std::size_t tagSize = 1;
constexpr std::size_t lengthSize = sizeof(std::uint32_t);
constexpr std::size_t fixedSize = 8;
constexpr std::uint32_t flatMagic = 0x42525754; // "TWRB"

struct FlatHeader {
    std::uint32_t magic;
    std::uint32_t columns;
    std::uint64_t rows;
    std::uint64_t dataBytes;
};

std::uint32_t readLength(const char* at)
{
    std::uint32_t n;
    std::memcpy(&n, at, sizeof n);
    return n;
}

} // namespace

RowBatch::RowBatch(int columnCount) : columns_(columnCount)
{
    assert(columnCount >= 0);
}

std::size_t RowBatch::byteSize() const
{
    return data_.size() + rowStarts_.size() * sizeof(std::uint32_t);
}

void RowBatch::beginRow()
{
    if (data_.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("a batch of result rows grew beyond 4 GiB");
    rowStarts_.push_back(static_cast<std::uint32_t>(data_.size()));
}

std::uint32_t RowBatch::checkedLength(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw Error("a value is longer than 4 GiB");
    return static_cast<std::uint32_t>(size);
}

// The offset just past the value that starts at `at`.
std::size_t RowBatch::skipValue(std::size_t at) const
{
    switch (static_cast<ValueType>(data_[at])) {
    case ValueType::Null:
        return at + tagSize;
    case ValueType::Integer:
    case ValueType::Real:
        return at + tagSize + fixedSize;
    case ValueType::Text:
    case ValueType::Blob:
    case ValueType::Decimal:
        return at + tagSize + lengthSize + readLength(data_.data() + at + tagSize);
    }
    assert(false && "corrupt row batch");
    return data_.size();
}

Value RowBatch::valueAt(std::size_t at, std::size_t* next) const
{
    Value v;
    const char* p = data_.data() + at;
    v.type = static_cast<ValueType>(*p);
    switch (v.type) {
    case ValueType::Null:
        *next = at + tagSize;
        break;
    case ValueType::Integer:
        std::memcpy(&v.integer, p + tagSize, sizeof v.integer);
        *next = at + tagSize + fixedSize;
        break;
    case ValueType::Real:
        std::memcpy(&v.real, p + tagSize, sizeof v.real);
        *next = at + tagSize + fixedSize;
        break;
    case ValueType::Text:
    case ValueType::Blob:
    case ValueType::Decimal:
        v.bytes = std::string_view(p + tagSize + lengthSize, readLength(p + tagSize));
        *next = at + tagSize + lengthSize + v.bytes.size();
        break;
    }
    return v;
}

Value RowBatch::value(std::size_t row, int column) const
{
    assert(row < rowStarts_.size() && column >= 0 && column < columns_);
    std::size_t at = rowStarts_[row];
    for (int c = 0; c < column; ++c)
        at = skipValue(at);
    return valueAt(at, &at);
}

void RowBatch::values(std::size_t row, Value* out) const
{
    assert(row < rowStarts_.size());
    std::size_t at = rowStarts_[row];
    for (int c = 0; c < columns_; ++c)
        out[c] = valueAt(at, &at);
}

void RowBatch::clear()
{
    data_.clear();
    rowStarts_.clear();
}

// Flat form: FlatHeader, then the row offsets, then the value bytes.
RowBatch::FlatForm RowBatch::flatForm() const
{
    static_assert(sizeof(FlatHeader) == sizeof(FlatForm::header));
    const FlatHeader header{flatMagic, static_cast<std::uint32_t>(columns_),
                            rowStarts_.size(), data_.size()};
    FlatForm form;
    std::memcpy(form.header.data(), &header, sizeof header);
    form.rowStarts = std::string_view(reinterpret_cast<const char*>(rowStarts_.data()),
                                      rowStarts_.size() * sizeof(std::uint32_t));
    form.values = std::string_view(data_.data(), data_.size());
    return form;
}

RowBatch RowBatch::deserialize(const char* data, std::size_t size)
{
    FlatHeader header;
    if (size < sizeof header)
        throw Error("a stored batch of result rows is truncated");
    std::memcpy(&header, data, sizeof header);
    const std::size_t body = size - sizeof header;
    if (header.magic != flatMagic
        || header.columns > std::uint32_t(std::numeric_limits<int>::max())
        || header.rows > body / sizeof(std::uint32_t)
        || header.dataBytes != body - header.rows * sizeof(std::uint32_t))
        throw Error("a stored batch of result rows is damaged");

    RowBatch batch(static_cast<int>(header.columns));
    const char* starts = data + sizeof header;
    batch.rowStarts_.resize(header.rows);
    if (header.rows)
        std::memcpy(batch.rowStarts_.data(), starts, header.rows * sizeof(std::uint32_t));
    const char* values = starts + header.rows * sizeof(std::uint32_t);
    batch.data_.assign(values, header.dataBytes);

    // Every row must hold exactly columnCount well-formed values, so that
    // value() can never read outside the storage.
    const std::size_t end = batch.data_.size();
    for (std::size_t r = 0; r < header.rows; ++r) {
        std::size_t at = batch.rowStarts_[r];
        const std::size_t rowEnd = r + 1 < header.rows ? batch.rowStarts_[r + 1] : end;
        if (at > rowEnd || rowEnd > end)
            throw Error("a stored batch of result rows is damaged");
        for (int c = 0; c < batch.columns_; ++c) {
            if (at >= rowEnd)
                throw Error("a stored batch of result rows is damaged");
            const auto tag = static_cast<unsigned char>(batch.data_[at]);
            if (tag > static_cast<unsigned char>(ValueType::Decimal))
                throw Error("a stored batch of result rows is damaged");
            const auto type = static_cast<ValueType>(tag);
            if ((type == ValueType::Text || type == ValueType::Blob || type == ValueType::Decimal)
                && rowEnd - at < tagSize + lengthSize)
                throw Error("a stored batch of result rows is damaged");
            at = batch.skipValue(at);
            if (at > rowEnd)
                throw Error("a stored batch of result rows is damaged");
        }
        if (at != rowEnd)
            throw Error("a stored batch of result rows is damaged");
    }
    return batch;
}

} // namespace engine
