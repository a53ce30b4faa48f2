#include "engine/files/dbase/decodedcells.h"

#include <cstring>

namespace engine::files {

void DecodedCells::reset(std::size_t records, const std::vector<int>& columns, std::size_t columnCount)
{
    columns_ = columns;
    slots_.clear();
    cells_.clear();
    texts_.clear();
    if (columns.empty())
        return;
    slots_.assign(columnCount, -1);
    for (std::size_t i = 0; i < columns.size(); ++i)
        slots_[static_cast<std::size_t>(columns[i])] = static_cast<int>(i);
    cells_.resize(records * columns.size());
}

void DecodedCells::keep(std::size_t record, std::size_t k, const Value& v)
{
    ReadyCell& c = cells_[record * columns_.size() + k];
    c = ReadyCell{};
    switch (v.type) {
    case ValueType::Null:
        c.kind = ReadyCell::Kind::Null;
        break;
    case ValueType::Integer:
        c.kind = ReadyCell::Kind::Integer;
        c.integer = v.integer;
        break;
    case ValueType::Real:
        c.kind = ReadyCell::Kind::Real;
        c.real = v.real;
        break;
    case ValueType::Text:
        if (std::memchr(v.bytes.data(), 0, v.bytes.size()))
            break; // SQLite would take it only as far as the NUL
        c.kind = ReadyCell::Kind::Text;
        c.size = static_cast<std::uint32_t>(v.bytes.size());
        c.offset = texts_.size();
        texts_.append(v.bytes);
        texts_.push_back('\0');
        break;
    case ValueType::Blob:
    case ValueType::Decimal:
        break;
    }
}

Value DecodedCells::value(const ReadyCell& c) const
{
    switch (c.kind) {
    case ReadyCell::Kind::Integer:
        return integerValue(c.integer);
    case ReadyCell::Kind::Real:
        return realValue(c.real);
    case ReadyCell::Kind::Text:
        return textValue(std::string_view(texts_).substr(c.offset, c.size));
    case ReadyCell::Kind::Null:
    case ReadyCell::Kind::Later:
        break;
    }
    return {};
}

} // namespace engine::files
