#include "paradoxfigures.h"


extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The records the table holds now, or -1 when pxlib cannot open it.
long recordsOf(const std::string& path)
{
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return -1;
    pxdoc_t* px = PX_new();
    long records = -1;
    if (PX_open_fp(px, fp) == 0) {
        records = PX_get_num_records(px);
        px->px_stream->close = px_true;
    } else {
        std::fclose(fp);
    }
    PX_delete(px);
    return records;
}

// The values of row i of the SQLite table "big" (see makeBigTable).
struct BigRow {
    std::string name;
    double amount;
    int year, month, day;
};

BigRow bigRow(std::int64_t i)
{
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    return {std::string(letters.substr(static_cast<std::size_t>(i % 31),
                                       static_cast<std::size_t>(10 + i * 7 % 21))),
            static_cast<double>(i % 100003) * 0.37 - 1000.5, static_cast<int>(1990 + i % 35),
            static_cast<int>(1 + i % 12), static_cast<int>(1 + i % 28)};
}

void writeTable(const std::filesystem::path& path, std::int64_t rows)
{
    pxdoc_t* px = PX_new();
    auto* fields = static_cast<pxfield_t*>(px->malloc(px, 4 * sizeof(pxfield_t), "fields"));
    const struct {
        const char* name;
        int type;
        int size;
    } columns[] = {{"id", pxfLong, 4}, {"name", pxfAlpha, 30}, {"amount", pxfNumber, 8}, {"day", pxfDate, 4}};
    for (int i = 0; i < 4; ++i)
        fields[i] = {PX_strdup(px, columns[i].name), static_cast<char>(columns[i].type), columns[i].size, 0};
    std::FILE* fp = std::fopen(path.c_str(), "w+");
    if (fp == nullptr || PX_create_fp(px, fields, 4, fp, pxfFileTypNonIndexDB) != 0)
        throw std::runtime_error("pxlib cannot create '" + path.string() + "'");
    px->px_stream->close = px_true;
    px->px_head->px_doscodepage = 866;
    std::vector<char> record(46);
    for (std::int64_t i = 1; i <= rows; ++i) {
        const BigRow row = bigRow(i);
        std::memset(record.data(), 0, record.size());
        PX_put_data_long(px, record.data(), 4, static_cast<int>(i));
        PX_put_data_alpha(px, record.data() + 4, 30, const_cast<char*>(row.name.c_str()));
        PX_put_data_double(px, record.data() + 34, 8, row.amount);
        PX_put_data_long(px, record.data() + 42, 4,
                         static_cast<int>(PX_GregorianToSdn(row.year, row.month, row.day) - 1721425));
        if (PX_put_record(px, record.data()) < 0)
            throw std::runtime_error("pxlib cannot store record " + std::to_string(i));
    }
    PX_delete(px);
}

} // namespace

void makeParadoxTable(const std::string& path, std::int64_t rows)
{
    if (recordsOf(path) == rows)
        return;
    // Made beside its directory and moved in whole.
    const std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path partial =
        target.parent_path().parent_path() / (target.parent_path().filename().string() + ".partial.db");
    writeTable(partial, rows);
    std::filesystem::rename(partial, target);
}
