#pragma once

// Makes small Paradox tables for the tests with pxlib's own writing API.

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include "../engine/filebytes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pxfixture {

struct Column {
    std::string name; // in the table's code page
    int type;         // pxfAlpha, pxfDate, ...
    int size;         // bytes in the record (17 for BCD)
    int decimals = 0; // BCD only
};

struct Blank {};
struct Date {
    int year, month, day;
};
struct Time {
    int hour, minute, second;
};
struct Stamp {
    Date date;
    Time time;
};
// A value to store: Blank, an integer (Short, Long, AutoInc, Logical), a
// double (Number, Currency), a Date, Time or Stamp, or bytes (Alpha in the
// table's code page, a BCD number as text, Bytes, memo and BLOb contents).
using Cell = std::variant<Blank, long, double, Date, Time, Stamp, std::string>;
using Row = std::vector<Cell>;

struct Options {
    int codePage = 866;  // 0: the header names none
    bool memoFile = true; // make the .mb file
};

inline long dayOf(const Date& d)
{
    return PX_GregorianToSdn(d.year, d.month, d.day) - 1721425;
}

inline long millisecondsOf(const Time& t)
{
    return ((t.hour * 60L + t.minute) * 60L + t.second) * 1000L;
}

// Stores one value into its field's bytes of a record.
inline void put(pxdoc_t* px, char* data, const Column& c, const Cell& cell)
{
    if (std::holds_alternative<Blank>(cell)) {
        std::memset(data, 0, static_cast<std::size_t>(c.size));
        return;
    }
    switch (c.type) {
    case pxfAlpha:
        PX_put_data_alpha(px, data, c.size, const_cast<char*>(std::get<std::string>(cell).c_str()));
        break;
    case pxfShort:
        PX_put_data_short(px, data, 2, static_cast<short>(std::get<long>(cell)));
        break;
    case pxfLong:
    case pxfAutoInc:
        PX_put_data_long(px, data, 4, static_cast<int>(std::get<long>(cell)));
        break;
    case pxfLogical:
        PX_put_data_byte(px, data, 1, static_cast<char>(std::get<long>(cell)));
        break;
    case pxfNumber:
    case pxfCurrency:
        PX_put_data_double(px, data, 8, std::get<double>(cell));
        break;
    case pxfDate:
        PX_put_data_long(px, data, 4, static_cast<int>(dayOf(std::get<Date>(cell))));
        break;
    case pxfTime:
        PX_put_data_long(px, data, 4, static_cast<int>(millisecondsOf(std::get<Time>(cell))));
        break;
    case pxfTimestamp: {
        const Stamp& s = std::get<Stamp>(cell);
        PX_put_data_double(px, data, 8,
                           static_cast<double>(dayOf(s.date)) * 86400000.0
                               + static_cast<double>(millisecondsOf(s.time)));
        break;
    }
    case pxfBCD:
        PX_put_data_bcd(px, data, c.decimals, const_cast<char*>(std::get<std::string>(cell).c_str()));
        break;
    case pxfBytes: {
        std::string bytes = std::get<std::string>(cell);
        bytes.resize(static_cast<std::size_t>(c.size), '\0');
        PX_put_data_bytes(px, data, c.size, bytes.data());
        break;
    }
    default: { // memo and BLOb fields
        std::string bytes = std::get<std::string>(cell);
        if (PX_put_data_blob(px, data, c.size, bytes.data(), static_cast<int>(bytes.size())) < 0)
            throw std::runtime_error("pxlib cannot store a blob of " + std::to_string(bytes.size()));
    }
    }
}

// Writes the table at path (and its .mb beside it) with these columns and rows.
inline void writeTable(const std::filesystem::path& path, const std::vector<Column>& columns,
                       const std::vector<Row>& rows, const Options& options = {})
{
    pxdoc_t* px = PX_new();
    const int n = static_cast<int>(columns.size());
    auto* fields = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * columns.size(), "fields"));
    int recordSize = 0;
    for (int i = 0; i < n; ++i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        fields[i].px_fname = PX_strdup(px, c.name.c_str());
        fields[i].px_ftype = static_cast<char>(c.type);
        fields[i].px_flen = c.size;
        fields[i].px_fdc = c.decimals;
        recordSize += c.size;
    }
    std::FILE* fp = std::fopen(path.c_str(), "w+");
    if (fp == nullptr || PX_create_fp(px, fields, n, fp, pxfFileTypNonIndexDB) != 0)
        throw std::runtime_error("pxlib cannot create " + path.string());
    px->px_head->px_doscodepage = options.codePage;
    // pxlib closes and frees the streams it opened on files it was given
    // only when told to.
    px->px_stream->close = px_true;
    if (options.memoFile) {
        std::filesystem::path mbPath = path;
        mbPath.replace_extension(".mb");
        std::FILE* mb = std::fopen(mbPath.c_str(), "w+");
        pxblob_t* blob = PX_new_blob(px);
        if (mb == nullptr || PX_create_blob_fp(blob, mb) != 0)
            throw std::runtime_error("pxlib cannot create " + mbPath.string());
        blob->mb_stream->close = px_true;
    }
    std::vector<char> record(static_cast<std::size_t>(recordSize));
    for (const Row& row : rows) {
        char* at = record.data();
        for (int i = 0; i < n; ++i) {
            const Column& c = columns[static_cast<std::size_t>(i)];
            put(px, at, c, row.at(static_cast<std::size_t>(i)));
            at += c.size;
        }
        if (PX_put_record(px, record.data()) < 0)
            throw std::runtime_error("pxlib cannot store a record in " + path.string());
    }
    PX_delete(px);
}

} // namespace pxfixture
