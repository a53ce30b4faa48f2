#pragma once

// Helpers for the dBase tests: a temporary folder, tables built byte by byte,
// values rendered for comparison, and Debian's python3-dbf as an independent
// writer and reader.

#include "../engine/filebytes.h"
#include "tempdir.h"

#include "engine/files/vtab/tablefile.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace dbasetest {

using ::TempDir;

struct FieldLayout {
    std::string name;
    char type = 'C';
    int length = 10;
    int decimals = 0;
    std::uint8_t flags = 0;
    std::uint32_t nextValue = 0; // of a Visual FoxPro autoincrement field
    std::uint8_t step = 0;
};

// The bytes of a table: header, descriptors, records (each given whole,
// deletion flag included) and the end mark.
struct TableLayout {
    std::uint8_t version = 0x03;
    std::uint8_t languageDriver = 0;
    std::uint8_t tableFlags = 0;
    std::vector<FieldLayout> fields;
    std::vector<std::string> records;
    bool visualFoxProBacklink = false; // the 263 bytes after the descriptors
};
inline int recordLength(const TableLayout& layout)
{
    int length = 1;
    for (const FieldLayout& f : layout.fields)
        length += f.length;
    return length;
}

inline std::string le16(int v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(std::uint32_t v)
{
    return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
}

inline std::string tableBytes(const TableLayout& layout)
{
    const int headerLength = 32 + 32 * static_cast<int>(layout.fields.size()) + 1 +
                             (layout.visualFoxProBacklink ? 263 : 0);
    std::string out;
    out += static_cast<char>(layout.version);
    out += std::string("\x7E\x0C\x12", 3); // 2026-12-18
    out += le32(static_cast<std::uint32_t>(layout.records.size()));
    out += le16(headerLength);
    out += le16(recordLength(layout));
    out += std::string(16, '\0');
    out += static_cast<char>(layout.tableFlags);
    out += static_cast<char>(layout.languageDriver);
    out += std::string(2, '\0');
    for (const FieldLayout& f : layout.fields) {
        std::string d(32, '\0');
        d.replace(0, std::min<std::size_t>(f.name.size(), 10), f.name.substr(0, 10));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.type == 'C' && f.length > 255 ? f.length >> 8 : f.decimals);
        d[18] = static_cast<char>(f.flags);
        d.replace(19, 4, le32(f.nextValue));
        d[23] = static_cast<char>(f.step);
        out += d;
    }
    out += '\x0D';
    if (layout.visualFoxProBacklink)
        out += std::string(263, '\0');
    for (const std::string& r : layout.records)
        out += r;
    out += '\x1A';
    return out;
}

// A dBase IV memo file: each value starts with FF FF 08 00 and its length.
inline std::string dbase4Memo(const std::vector<std::string>& values, int blockSize)
{
    std::string memo(blockSize, '\0');
    for (const std::string& v : values) {
        memo += std::string("\xff\xff\x08\x00", 4) + le32(static_cast<std::uint32_t>(v.size() + 8)) + v;
        memo.resize((memo.size() + blockSize - 1) / blockSize * blockSize, '\0');
    }
    memo.replace(0, 4, le32(static_cast<std::uint32_t>(memo.size() / blockSize)));
    memo.replace(20, 2, le16(blockSize));
    return memo;
}

inline std::string renderReal(double d)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, d);
    std::string s(text, r.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

inline std::string renderBlob(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s = "x'";
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s + "'";
}

// A value rendered as SQL would show it: NULL, 5, 1.5, 'text', x'00ff'.
inline std::string render(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return "NULL";
    case engine::ValueType::Integer:
        return std::to_string(v.integer);
    case engine::ValueType::Real:
        return renderReal(v.real);
    case engine::ValueType::Text:
        return "'" + std::string(v.bytes) + "'";
    case engine::ValueType::Blob:
        return renderBlob(v.bytes);
    case engine::ValueType::Decimal:
        return std::string(v.bytes);
    }
    return "?";
}

// Every row of the table, each column rendered and joined by " | ".
inline std::vector<std::string> readRows(engine::files::TableFile& table)
{
    std::vector<std::string> rows;
    const int columns = static_cast<int>(table.fields().size());
    auto reader = table.read();
    while (reader->next()) {
        std::string row;
        for (int c = 0; c < columns; ++c)
            row += (c ? " | " : "") + render(reader->cell(c));
        rows.push_back(row);
    }
    return rows;
}

inline std::string pythonProgram()
{
    // Debian's interpreter, which sees Debian's python3-dbf.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string shellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a Python script with Debian's python3 (where python3-dbf lives),
// passing args; returns its standard output. Fails the test on a non-zero exit.
inline std::string runPython(const std::string& script, const std::vector<std::string>& args)
{
    std::string command = pythonProgram() + " -c " + shellQuoted(script);
    for (const std::string& a : args)
        command += " " + shellQuoted(a);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start python3";
        return {};
    }
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 failed: " << out;
    return out;
}

// The message of the Error that f throws, or "no error".
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace dbasetest
