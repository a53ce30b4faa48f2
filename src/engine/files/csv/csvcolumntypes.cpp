#include "engine/files/csv/csvcolumntypes.h"

#include "engine/files/csv/csvnumber.h"

#include <string>
#include <string_view>

namespace engine::files {

namespace {

// What one column of the sample holds.
struct ColumnValues {
    bool integers = false;
    bool reals = false;
    bool texts = false;

    SqlType type() const
    {
        if (texts)
            return integers || reals ? SqlType::Numeric : SqlType::Text;
        if (reals)
            return SqlType::Real;
        return integers ? SqlType::Integer : SqlType::Numeric;
    }
};

} // namespace

std::vector<SqlType> csvColumnTypesOf(const CsvSample& sample, std::size_t from, std::size_t to,
                                      const std::vector<bool>& codes)
{
    const CsvDialect& d = sample.dialect();
    std::vector<ColumnValues> columns(codes.size());
    std::string buffer;
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t i = 0; i < sample.records()[r].fields.size() && i < columns.size(); ++i) {
            const std::string_view text = sample.value(r, i, buffer);
            if (text.empty())
                continue; // NULL, or an empty text, in any column
            Value number;
            if ((text[0] == '-' || (text[0] >= '0' && text[0] <= '9') || text[0] == d.decimalMark)
                && csvNumber(text, d.decimalMark, d.thousands, number))
                (number.type == ValueType::Integer ? columns[i].integers : columns[i].reals) = true;
            else
                columns[i].texts = true;
        }
    }
    std::vector<SqlType> types;
    for (std::size_t i = 0; i < columns.size(); ++i)
        types.push_back(codes[i] ? SqlType::Text : columns[i].type());
    return types;
}

} // namespace engine::files
