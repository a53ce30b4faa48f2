// Feeds arbitrary bytes to the dBase table reader as a table file and,
// after an optional "\0MEMO\0" mark, as its memo file. Checks that reading
// either gives rows or fails with a message naming the file, that a record
// encoded from the values read decodes to the same values, and that writing
// the table with changes gives a table that reads back with the right
// number of records. A broken invariant aborts, which libFuzzer reports as
// a crash.

#include "tempdir.h"

#include "engine/error.h"
#include "engine/testseam/testseam.h"
#include "engine/files/dbase/celldecoder.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/files/dbase/loadedtable.h"
#include "engine/files/dbase/recordencoder.h"

#include <cmath>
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

constexpr std::string_view memoMark("\0MEMO\0", 6);
constexpr int rowsChecked = 64;

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A folder of this process's own for the files of each input, removed at exit.
const fs::path& workDir()
{
    static const TempDir dir;
    return dir.path();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool namesAFile(const std::string& message)
{
    for (const char* file : {"'t.dbf'", "'t.dbt'", "'t.fpt'"})
        if (message.find(file) != std::string::npos)
            return true;
    return false;
}

CellValue cellValueOf(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return {};
    case engine::ValueType::Integer:
        return v.integer;
    case engine::ValueType::Real:
        return v.real;
    case engine::ValueType::Text:
    case engine::ValueType::Decimal:
        return std::string(v.bytes);
    case engine::ValueType::Blob:
        return Blob{std::string(v.bytes)};
    }
    return {};
}

bool sameValue(const CellValue& a, const engine::Value& b)
{
    const CellValue other = cellValueOf(b);
    if (a.index() != other.index())
        return false;
    if (const auto* x = std::get_if<double>(&a))
        return std::fabs(*x - std::get<double>(other)) <= std::fabs(*x) * 1e-12;
    if (const auto* i = std::get_if<std::int64_t>(&a))
        return *i == std::get<std::int64_t>(other);
    if (const auto* s = std::get_if<std::string>(&a))
        return *s == std::get<std::string>(other);
    if (const auto* blob = std::get_if<Blob>(&a))
        return blob->bytes == std::get<Blob>(other).bytes;
    return true; // both NULL
}

// An encoded record of values read decodes to the same values (memo fields
// aside: their blocks are placed only when the table is written).
void checkRoundTrip(const dbase::LoadedTable& t, const Record& values)
{
    const dbase::RecordEncoder encoder(t.header, t.text, std::nullopt, t.fileName);
    std::string encoded;
    Record withoutMemos = values;
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (t.header.fields[t.columns[c]].inMemo())
            withoutMemos[c] = std::monostate{};
    try {
        encoded = encoder.encode(withoutMemos);
    } catch (const engine::Error& e) {
        require(namesAFile(e.what()), "an encoding failure that names no file");
        return;
    }
    require(encoded.size() >= t.header.recordLength, "an encoded record shorter than a record");
    dbase::CellDecoder decoder(t.header, t.text, nullptr, t.fileName);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const engine::Value again = decoder.decode(t.columns[c], encoded.data(), 1);
        require(sameValue(withoutMemos[c], again), "a value does not survive encoding");
    }
}

void checkWrite(TableFile& table, const std::vector<std::int64_t>& ids, const Record& first,
                std::uint32_t recordCount)
{
    if (!table.whyReadOnly().empty())
        return;
    engine::testseam::Changes changes;
    if (!ids.empty())
        changes.deleted.insert(ids.front());
    try {
        if (ids.size() > 1)
            changes.replaced[ids[1]] = table.encode(first);
        changes.appended.push_back(table.encode(first));
    } catch (const engine::Error& e) {
        require(namesAFile(e.what()), "an encoding failure that names no file");
        return;
    }
    const fs::path out = workDir() / "out";
    fs::create_directories(out);
    std::vector<fs::path> targets;
    std::vector<engine::posix::FileWriter> writers;
    for (const fs::path& f : table.files()) {
        targets.push_back(out / f.filename());
        fs::remove(targets.back());
        writers.push_back(engine::posix::FileWriter::create(targets.back()));
    }
    try {
        table.write(changes, writers);
        for (auto& writer : writers)
            writer.finish();
    } catch (const engine::Error& e) {
        require(namesAFile(e.what()), "a write failure that names no file");
        return;
    }
    auto written = openDbaseTable(targets[0], FileOptions{"CP1251"});
    try {
        written->fields();
    } catch (const engine::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        require(false, "a written table whose header does not read");
    }
    const std::string bytes = [&] {
        std::ifstream in(targets[0], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t count = u[4] | u[5] << 8 | u[6] << 16 | static_cast<std::uint32_t>(u[7]) << 24;
    require(count == recordCount + 1, "the written record count is not the old one plus one");
}

void run(std::string_view input)
{
    const std::size_t mark = input.find(memoMark);
    const std::string_view dbf = input.substr(0, mark);
    const fs::path dir = workDir();
    for (const char* name : {"t.dbf", "t.dbt", "t.fpt"})
        fs::remove(dir / name);
    writeFile(dir / "t.dbf", dbf);
    if (mark != std::string_view::npos) {
        const bool fox = !dbf.empty() && (dbf[0] == '\x30' || dbf[0] == '\x31' || dbf[0] == '\x32' ||
                                          dbf[0] == '\xF5' || dbf[0] == '\xFB');
        writeFile(dir / (fox ? "t.fpt" : "t.dbt"), input.substr(mark + memoMark.size()));
    }
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{"CP1251"});
    std::shared_ptr<const dbase::LoadedTable> loaded;
    try {
        loaded = dbase::LoadedTable::load(dir / "t.dbf", FileOptions{"CP1251"});
        const auto& fields = table->fields();
        require(!fields.empty(), "a table without columns");
        require(fields.size() == loaded->columns.size(), "columns and fields disagree");
        for (const Field& f : fields)
            require(f.type != SqlType::Numeric, "a column of CSV's own type");
    } catch (const engine::Error& e) {
        require(namesAFile(e.what()), "a header failure that names no file");
        return;
    }
    std::vector<std::int64_t> ids;
    Record first;
    try {
        auto reader = table->read();
        std::int64_t last = -1;
        while (reader->next()) {
            require(reader->recordId() > last, "record ids out of order");
            last = reader->recordId();
            require(static_cast<std::uint64_t>(last) < loaded->header.recordCount, "a record past the count");
            if (ids.size() >= rowsChecked)
                continue;
            Record values;
            for (std::size_t c = 0; c < loaded->columns.size(); ++c)
                values.push_back(cellValueOf(reader->cell(static_cast<int>(c))));
            checkRoundTrip(*loaded, values);
            if (ids.empty())
                first = values;
            ids.push_back(last);
        }
    } catch (const engine::Error& e) {
        require(namesAFile(e.what()), "a read failure that names no file");
        return;
    }
    if (!ids.empty())
        checkWrite(*table, ids, first, loaded->header.recordCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
