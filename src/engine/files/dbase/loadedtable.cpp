#include "engine/files/dbase/loadedtable.h"
#include "engine/files/text/tablefileerror.h"


#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cctype>
#include <system_error>

namespace engine::files::dbase {

namespace {

constexpr const char* defaultCodePage = "CP866";
constexpr std::size_t cpgLimit = 256;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string readHeaderBytes(const posix::FileReader& file, std::uint64_t size)
{
    std::string bytes(dbasePrefixLength, '\0');
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    if (bytes.size() < dbasePrefixLength)
        return bytes; // the parser names the fault
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t declared = u[8] | u[9] << 8;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(declared, size));
    if (length > bytes.size()) {
        bytes.resize(length);
        bytes.resize(dbasePrefixLength +
                     file.readAt(dbasePrefixLength, bytes.data() + dbasePrefixLength,
                                 length - dbasePrefixLength));
    }
    return bytes;
}

// The code page from the header's driver byte, else a .cpg file, else the
// definition's, else CP866.
std::string codePageOf(const DbaseHeader& header, const std::filesystem::path& path,
                       const FileOptions& options, std::string& origin)
{
    if (std::string page = codePageOfDriver(header.languageDriver); !page.empty()) {
        origin = "the header's language driver";
        return page;
    }
    if (const auto cpg = findSibling(path, ".cpg")) {
        const auto file = posix::FileReader::open(*cpg, posix::FileReader::Kind::RegularOnly);
        std::string text(cpgLimit, '\0');
        text.resize(file.readAt(0, text.data(), text.size()));
        if (std::string page = codePageOfCpg(text); !page.empty()) {
            origin = "'" + cpg->filename().string() + "'";
            return page;
        }
    }
    if (!options.codePage.empty()) {
        origin = "the definition's CODE PAGE";
        return options.codePage;
    }
    origin = "the default";
    return defaultCodePage;
}

TableText textOf(const DbaseHeader& header, const std::filesystem::path& path,
                 const FileOptions& options, const std::string& fileName)
{
    std::string origin;
    try {
        const std::string page = codePageOf(header, path, options, origin);
        try {
            return TableText(page);
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + " (named by " + origin + ")");
        }
    } catch (const Error& e) {
        throw Error(cannotReadTable(fileName) + e.what());
    }
}

SqlType sqlTypeOf(const DbaseField& f)
{
    switch (f.kind) {
    case FieldKind::Text: case FieldKind::Date: case FieldKind::DateTime: case FieldKind::Memo:
    case FieldKind::VarText:
        return SqlType::Text;
    case FieldKind::Bytes: case FieldKind::BinaryMemo: case FieldKind::VarBytes:
    case FieldKind::NullFlags: // no column
        return SqlType::Blob;
    case FieldKind::Number:
        return f.decimals > 0 ? SqlType::Real : SqlType::Integer;
    case FieldKind::Integer: case FieldKind::Logical:
        return SqlType::Integer;
    case FieldKind::Double: case FieldKind::Currency:
        return SqlType::Real;
    }
    return SqlType::Blob;
}

MemoFormat memoFormatOf(const DbaseHeader& header, const std::filesystem::path& memo)
{
    if (sameIgnoringCase(memo.extension().string(), ".fpt"))
        return MemoFormat::FoxPro;
    switch (header.version) {
    case 0x7B: case 0x8B: case 0x8E: case 0xCB:
        return MemoFormat::Dbase4;
    default:
        return MemoFormat::Dbase3;
    }
}

} // namespace

std::optional<std::filesystem::path> findSibling(const std::filesystem::path& path,
                                                 std::string_view ext)
{
    const std::string wanted = path.stem().string() + std::string(ext);
    std::error_code error;
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        if (sameIgnoringCase(candidate.filename().string(), wanted))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findMemoFile(const std::filesystem::path& table, bool foxPro)
{
    const char* first = foxPro ? ".fpt" : ".dbt";
    const char* second = foxPro ? ".dbt" : ".fpt";
    if (auto found = findSibling(table, first))
        return found;
    return findSibling(table, second);
}

std::shared_ptr<const LoadedTable> LoadedTable::load(const std::filesystem::path& path,
                                                     const FileOptions& options)
{
    const std::string fileName = path.filename().string();
    const auto file = posix::FileReader::open(path, posix::FileReader::Kind::RegularOnly);
    const std::uint64_t fileSize = file.size();
    std::string headerBytes = readHeaderBytes(file, fileSize);
    DbaseHeader header = parseDbaseHeader(headerBytes, fileSize, fileName);
    headerBytes.resize(header.headerLength);
    TableText text = textOf(header, path, options, fileName);
    auto t = std::make_shared<LoadedTable>(LoadedTable{path, fileName, std::move(headerBytes), fileSize,
                                                       std::move(header), std::move(text), {}, {}, {}, {}});
    for (std::size_t i = 0; i < t->header.fields.size(); ++i) {
        DbaseField& f = t->header.fields[i];
        std::string name;
        if (!t->text.toUtf8(f.name, name))
            throw Error(cannotReadTable(fileName) + "the name of field " + std::to_string(i + 1) +
                        " holds a byte that code page " + t->text.name() + " does not define");
        f.name = std::move(name);
        if (!f.isColumn())
            continue;
        t->fields.push_back(Field{f.name, sqlTypeOf(f)});
        t->columns.push_back(i);
    }
    if (t->header.hasMemoFields()) {
        t->memoPath = findMemoFile(path, t->header.foxPro());
        if (t->memoPath)
            t->memo = std::make_shared<const MemoFile>(*t->memoPath, memoFormatOf(t->header, *t->memoPath));
    }
    return t;
}

} // namespace engine::files::dbase
