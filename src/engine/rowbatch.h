#pragma once

#include "engine/bytebuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine {

// Decimal is a number kept as the engine wrote it (PostgreSQL numeric,
// money), since no fixed-size binary type holds every such value exactly.
enum class ValueType : std::uint8_t { Null, Integer, Real, Text, Blob, Decimal };

// One value of a batch, pointing into the batch's storage.
struct Value {
    ValueType type = ValueType::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes; // Text or Decimal (UTF-8 as the engine gave it), or Blob
};

// Values of one type, for readers that build them one at a time; the bytes
// stay the caller's.
inline Value integerValue(std::int64_t i)
{
    Value v;
    v.type = ValueType::Integer;
    v.integer = i;
    return v;
}

inline Value realValue(double d)
{
    Value v;
    v.type = ValueType::Real;
    v.real = d;
    return v;
}

inline Value textValue(std::string_view utf8)
{
    Value v;
    v.type = ValueType::Text;
    v.bytes = utf8;
    return v;
}

inline Value blobValue(std::string_view bytes)
{
    Value v;
    v.type = ValueType::Blob;
    v.bytes = bytes;
    return v;
}

// Rows of one result, stored compactly: all values of the batch in one
// contiguous byte block plus one offset per row, so a batch costs a couple
// of allocations however many values it holds, and can be written to and
// read back from a file as it is.
class RowBatch {
public:
    explicit RowBatch(int columnCount = 0);

    int columnCount() const { return columns_; }
    std::size_t rowCount() const { return rowStarts_.size(); }
    bool empty() const { return rowStarts_.empty(); }
    // Bytes held by the batch's storage.
    std::size_t byteSize() const;

    // Appending: beginRow(), then exactly columnCount() add calls.
    void beginRow();
    void addNull() { *data_.grow(1) = static_cast<char>(ValueType::Null); }
    void addInteger(std::int64_t v) { addFixed(ValueType::Integer, &v); }
    void addReal(double v) { addFixed(ValueType::Real, &v); }
    void addText(const char* data, std::size_t size) { addBytes(ValueType::Text, data, size); }
    void addBlob(const void* data, std::size_t size) { addBytes(ValueType::Blob, data, size); }
    void addDecimal(const char* data, std::size_t size) { addBytes(ValueType::Decimal, data, size); }

    Value value(std::size_t row, int column) const;
    // Every value of a row, in one pass over it: out holds columnCount() values.
    void values(std::size_t row, Value* out) const;

    void clear();
    void reserveBytes(std::size_t n) { data_.reserve(n); }
    void reserveRows(std::size_t n) { rowStarts_.reserve(n); }

    // The flat form for spilling to a file, as three consecutive parts to
    // write without a copy, and back from the parts read as one block.
    // deserialize() checks the whole form and throws Error when it is not
    // one flatForm() made.
    struct FlatForm {
        std::array<char, 24> header;
        std::string_view rowStarts;
        std::string_view values;
    };
    FlatForm flatForm() const;
    static RowBatch deserialize(const char* data, std::size_t size);

private:
    void addFixed(ValueType type, const void* eightBytes)
    {
        char* at = data_.grow(1 + 8);
        at[0] = static_cast<char>(type);
        std::memcpy(at + 1, eightBytes, 8);
    }
    void addBytes(ValueType type, const void* bytes, std::size_t size)
    {
        const std::uint32_t n = checkedLength(size);
        char* at = data_.grow(1 + sizeof n + size);
        at[0] = static_cast<char>(type);
        std::memcpy(at + 1, &n, sizeof n);
        if (size)
            std::memcpy(at + 1 + sizeof n, bytes, size);
    }
    static std::uint32_t checkedLength(std::size_t size);
    std::size_t skipValue(std::size_t at) const;
    // The value that starts at `at`; next is set just past it.
    Value valueAt(std::size_t at, std::size_t* next) const;

    int columns_;
    ByteBuffer data_;
    std::vector<std::uint32_t> rowStarts_;
};

} // namespace engine
