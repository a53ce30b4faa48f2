#pragma once

// What the Paradox tests share: the table of every field type that they
// read, and running a table file to its end.

#include "paradoxfixture.h"

#include "engine/error.h"
#include "engine/files/vtab/tablefile.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pxfixture {

// cp866 bytes of the texts the tables hold.
inline const std::string privet = "\x8f\xe0\xa8\xa2\xa5\xe2";               // Привет
inline const std::string zapiska = "\x87\xa0\xaf\xa8\xe1\xaa\xa0 ";          // "Записка "
inline const std::string summa = "\xe1\xe3\xac\xac\xa0";                     // сумма

inline std::string repeated(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

inline std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(i * 7 + 1);
    return out;
}

// A graphic blob as Paradox stores it: 8 bytes of its own, then the image.
inline const std::string graphicImage = "GIF89a-image";
inline const std::string graphicStored = std::string(8, '\x01') + graphicImage;

// One field of each type, one with a Cyrillic name.
inline std::vector<Column> everyType()
{
    return {{"name", pxfAlpha, 20},      {"born", pxfDate, 4},        {"qty", pxfShort, 2},
            {"big", pxfLong, 4},         {"price", pxfCurrency, 8},   {summa, pxfNumber, 8},
            {"ok", pxfLogical, 1},       {"note", pxfMemoBLOb, 20},   {"pic", pxfBLOb, 15},
            {"fmt", pxfFmtMemoBLOb, 15}, {"ole", pxfOLE, 15},         {"gr", pxfGraphic, 15},
            {"at", pxfTime, 4},          {"stamp", pxfTimestamp, 8},  {"id", pxfAutoInc, 4},
            {"bcd", pxfBCD, 17, 2},      {"raw", pxfBytes, 6}};
}

// Three records: Latin values, Cyrillic and edge values (zeros, midnight,
// the first day), and a blank in every field.
inline std::vector<Row> everyTypeRows()
{
    const Row latin{std::string("hello"), Date{2024, 2, 29}, -5L, 123456789L, 12.5, -0.25, 1L,
                    std::string(99, 'm'), std::string("\x01\x02\x03"), std::string("bold"),
                    pattern(3000), graphicStored, Time{13, 5, 7}, Stamp{{2024, 2, 29}, {1, 0, 0}},
                    1L, std::string("-123.45"), std::string("\0\1\2\3\4\5", 6)};
    const Row edges{privet, Date{1999, 12, 31}, 0L, -7L, 0.0, 1e10, 0L, repeated(zapiska, 5),
                    pattern(200), std::string(50, 'x'), Blank{}, Blank{}, Time{0, 0, 0},
                    Stamp{{1, 1, 1}, {0, 0, 0}}, 2L, std::string("42"), std::string("\xff")};
    return {latin, edges, Row(everyType().size(), Blank{})};
}

// Reads every record and every field of the table; the message of the
// first failure, or an empty string when the whole table reads.
inline std::string failureOf(engine::files::TableFile& table)
{
    try {
        const auto columns = static_cast<int>(table.fields().size());
        auto reader = table.read();
        while (reader->next())
            for (int c = 0; c < columns; ++c)
                reader->cell(c);
        return {};
    } catch (const engine::Error& e) {
        return e.what();
    }
}

} // namespace pxfixture

namespace engine {
inline std::ostream& operator<<(std::ostream& out, const Value& v)
{
    switch (v.type) {
    case ValueType::Null:
        return out << "NULL";
    case ValueType::Integer:
        return out << "INTEGER " << v.integer;
    case ValueType::Real:
        return out << "REAL " << v.real;
    case ValueType::Text:
        return out << "TEXT '" << v.bytes << "'";
    case ValueType::Blob:
        return out << "BLOB of " << v.bytes.size() << " bytes";
    case ValueType::Decimal:
        return out << "DECIMAL " << v.bytes;
    }
    return out;
}
} // namespace engine
