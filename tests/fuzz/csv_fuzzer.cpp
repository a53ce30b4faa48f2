// Feeds arbitrary bytes to the CSV reader as a table file. Checks that
// reading either gives rows or fails with a message naming the file, that
// every text is UTF-8, and that each record encoded with its own values
// (as an UPDATE that changes nothing writes it) keeps the record's text of
// every field, and that reading ahead on worker threads in ranges of a few
// bytes gives the same records, values and failure as reading alone. A
// broken invariant aborts, which libFuzzer reports as a crash.

#include "tempdir.h"

#include "engine/error.h"
#include "engine/files/text/codepage.h"
#include "engine/files/csv/csvtable.h"
#include "engine/files/vtab/readahead.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace engine::files;

constexpr int rowsChecked = 256;

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const fs::path& workDir()
{
    static const TempDir dir;
    return dir.path();
}

CellValue cellOf(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Integer:
        return v.integer;
    case engine::ValueType::Real:
        return v.real;
    case engine::ValueType::Null:
        return std::monostate{};
    default:
        return std::string(v.bytes);
    }
}

void check(const fs::path& path, std::string_view bytes)
{
    CsvTable table(path, ',', {"CP1251"});
    const std::size_t columns = table.fields().size();
    require(columns > 0, "a table has a column");
    auto reader = table.read();
    for (int row = 0; row < rowsChecked && reader->next(); ++row) {
        Record values;
        for (std::size_t i = 0; i < columns; ++i) {
            const engine::Value v = reader->cell(static_cast<int>(i));
            if (v.type == engine::ValueType::Text)
                require(CodePage::isUtf8(v.bytes), "texts are UTF-8");
            values.push_back(cellOf(v));
        }
        const auto id = static_cast<std::size_t>(reader->recordId());
        require(id < bytes.size(), "a record starts inside the file");
        // A record of as many fields as the table has columns keeps its bytes.
        // (A short one reads NULL where fields are missing; the last value of
        // a long one holds the rest of it, delimiters and all.)
        bool regular = true;
        for (const CellValue& v : values)
            regular = regular && !std::holds_alternative<std::monostate>(v);
        const auto* last = std::get_if<std::string>(&values.back());
        regular = regular && !(last && last->find_first_of(",;\t|^~") != std::string::npos);
        if (!regular)
            continue;
        const std::string same = table.encodeReplacing(reader->recordId(), values);
        require(bytes.compare(id, same.size(), same) == 0, "an unchanged record keeps its text");
        const std::size_t after = id + same.size();
        require(after == bytes.size() || bytes[after] == '\n' || bytes[after] == '\r',
                "an unchanged record keeps its text to its line end");
    }
}

// Every record's id and values, one text each, then the failure.
std::vector<std::string> readAll(const fs::path& path)
{
    std::vector<std::string> seen;
    try {
        CsvTable table(path, ',', {"CP1251"});
        const int columns = static_cast<int>(table.fields().size());
        auto reader = table.read();
        while (reader->next()) {
            std::string line = std::to_string(reader->recordId());
            for (int i = 0; i < columns; ++i) {
                const engine::Value v = reader->cell(i);
                line += "|" + std::to_string(static_cast<int>(v.type)) + ":" + std::to_string(v.integer) + ":"
                    + std::to_string(v.real) + ":" + std::string(v.bytes);
            }
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

void checkReadAhead(const fs::path& path)
{
    ReadAheadSettings alone;
    alone.enabled = false;
    setReadAheadSettings(alone);
    const std::vector<std::string> expected = readAll(path);
    for (const std::size_t bytes : {1, 7}) {
        ReadAheadSettings ahead;
        ahead.rangeBytes = bytes;
        ahead.anySize = true;
        ahead.workers = 2;
        ahead.readerWaits = true;
        setReadAheadSettings(ahead);
        require(readAll(path) == expected, "reading ahead gives what reading alone gives");
    }
    setReadAheadSettings(alone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path path = workDir() / "t.csv";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        check(path, bytes);
    } catch (const engine::Error& e) {
        require(std::string(e.what()).find("'t.csv'") != std::string::npos,
                "a failure names the file");
    }
    checkReadAhead(path);
    return 0;
}
