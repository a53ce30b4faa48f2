#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

enum class ValueType : std::uint8_t { Null, Integer, Real, Text, Blob };

// One value of a batch, pointing into the batch's storage.
struct Value {
    ValueType type = ValueType::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes; // Text (UTF-8 as the engine gave it) or Blob
};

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
    void addNull();
    void addInteger(std::int64_t v);
    void addReal(double v);
    void addText(const char* data, std::size_t size);
    void addBlob(const void* data, std::size_t size);

    Value value(std::size_t row, int column) const;

    void clear();
    void reserveBytes(std::size_t n) { data_.reserve(n); }
    void reserveRows(std::size_t n) { rowStarts_.reserve(n); }

    // The flat form for spilling to a file, and back. deserialize() checks
    // the whole form and throws Error when it is not one serialize() made.
    std::vector<char> serialize() const;
    static RowBatch deserialize(const char* data, std::size_t size);

private:
    void append(const void* bytes, std::size_t size);
    void appendTagged(ValueType type, const void* payload, std::size_t size);
    std::size_t skipValue(std::size_t at) const;

    int columns_;
    std::vector<char> data_;
    std::vector<std::uint32_t> rowStarts_;
};

} // namespace engine
