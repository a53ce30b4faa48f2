#include "engine/files/dbase/decodedcells.h"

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

void DecodedCells::keep(std::size_t record, std::size_t k, const Value& v, std::string_view bytes)
{
    DecodedCell& c = cells_[record * columns_.size() + k];
    c = DecodedCell{};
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
    case ValueType::Decimal:
        c.size = static_cast<std::uint32_t>(v.bytes.size());
        if (v.bytes.data() >= bytes.data() && v.bytes.data() + v.bytes.size() <= bytes.data() + bytes.size()) {
            c.offset = static_cast<std::size_t>(v.bytes.data() - bytes.data());
        } else {
            c.inTexts = true;
            c.offset = texts_.size();
            texts_.append(v.bytes);
        }
        break;
    }
}

Value DecodedCells::value(const DecodedCell& c, std::string_view bytes) const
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
        v.bytes = (c.inTexts ? std::string_view(texts_) : bytes).substr(c.offset, c.size);
        break;
    }
    return v;
}

} // namespace engine::files
