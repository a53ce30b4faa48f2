// Feeds arbitrary bytes to the Paradox table reader as a table file and,
// after a marker, its memo file: opens the table, lists its fields, reads
// every record and every value. Checks that a failure is an Error naming the
// file and that whatever reads is sound: values of their column's type or
// NULL, texts in UTF-8, record ids counting up, the same rows each time. A
// broken invariant aborts, which libFuzzer reports as a crash.

#include "tempdir.h"

#include "engine/error.h"
#include "engine/files/text/codepage.h"
#include "engine/files/paradox/paradoxtable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// What separates the table's bytes from its memo file's in an input.
constexpr std::string_view memoMarker = "--memo--";

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A folder of this process's own for the files of each input, removed at exit.
const std::filesystem::path& workDir()
{
    static const TempDir dir;
    return dir.path();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                   static_cast<std::streamsize>(bytes.size()));
}

bool matches(engine::ValueType type, engine::files::SqlType sqlType)
{
    using engine::ValueType;
    using engine::files::SqlType;
    return type == ValueType::Null || (type == ValueType::Integer && sqlType == SqlType::Integer)
        || (type == ValueType::Real && sqlType == SqlType::Real)
        || (type == ValueType::Text && sqlType == SqlType::Text)
        || (type == ValueType::Blob && sqlType == SqlType::Blob);
}

// Reads the whole table; the number of records, or -1 after a failure.
long readAll(engine::files::TableFile& table)
{
    try {
        const auto& fields = table.fields();
        require(!fields.empty(), "a table without fields");
        for (const auto& f : fields)
            require(engine::files::CodePage::isUtf8(f.name), "a field name that is not UTF-8");
        auto reader = table.read();
        long records = 0;
        while (reader->next()) {
            require(reader->recordId() == records, "record ids that do not count up");
            for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
                const engine::Value v = reader->cell(c);
                require(matches(v.type, fields[static_cast<std::size_t>(c)].type),
                        "a value of another type than its column");
                if (v.type == engine::ValueType::Text)
                    require(engine::files::CodePage::isUtf8(v.bytes), "a text that is not UTF-8");
            }
            ++records;
        }
        require(!reader->next(), "records after the end");
        return records;
    } catch (const engine::Error& e) {
        const std::string message = e.what();
        require(message.find("'t.db'") != std::string::npos
                    || message.find("'t.mb'") != std::string::npos,
                "a failure that names neither file");
        return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t marker = input.find(memoMarker);
    const auto db = workDir() / "t.db";
    const auto mb = workDir() / "t.mb";
    writeFile(db, input.substr(0, marker));
    std::error_code ec;
    if (marker == std::string_view::npos)
        std::filesystem::remove(mb, ec);
    else
        writeFile(mb, input.substr(marker + memoMarker.size()));

    engine::files::isParadoxTable(db);
    auto table = engine::files::openParadoxTable(db, {});
    const long first = readAll(*table);
    require(readAll(*table) == first, "a second reading that differs from the first");
    require(table->whyReadOnly() == "table 't.db' is a Paradox table; Paradox tables are read-only",
            "a Paradox table that is not read-only");
    return 0;
}
