#include "engine/files/paradox/paradoxtablefile.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/paradox/paradoxreader.h"
#include "engine/posix/filereader.h"

#include "engine/error.h"

#include <strings.h>

namespace engine::files::paradox {

namespace {

constexpr const char* defaultCodePage = "CP866";

} // namespace

ParadoxTableFile::ParadoxTableFile(std::filesystem::path path, FileOptions options)
    : path_(std::move(path)), options_(std::move(options))
{
}

// The memo file beside the table: the same stem with ".mb", in any case.
std::filesystem::path ParadoxTableFile::memoPath() const
{
    std::filesystem::path exact = path_;
    exact.replace_extension(".mb");
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec))
        return exact;
    const std::string wanted = exact.filename().string();
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0 && entry.is_regular_file(ec))
            return entry.path();
    }
    return {};
}

std::vector<std::filesystem::path> ParadoxTableFile::files() const
{
    std::vector<std::filesystem::path> all{path_};
    if (std::filesystem::path memo = memoPath(); !memo.empty())
        all.push_back(std::move(memo));
    return all;
}

// The header's code page, else the definition's, else CP866.
CodePage ParadoxTableFile::codePageOf(const ParadoxHeader& header) const
{
    std::string name = defaultCodePage;
    if (header.codePage != 0)
        name = "CP" + std::to_string(header.codePage);
    else if (!options_.codePage.empty())
        name = options_.codePage;
    try {
        return CodePage(name);
    } catch (const Error& e) {
        throw Error(cannotReadTable(fileName()) + e.what());
    }
}

void ParadoxTableFile::readHeader()
{
    const auto file = posix::FileReader::open(path_, posix::FileReader::Kind::RegularOnly);
    const ParadoxHeader header = parseParadoxHeader(readHeaderBytes(file), file.size(), fileName());
    if (header.encrypted)
        throw Error("table '" + fileName()
                    + "' is encrypted; encrypted Paradox tables are not supported");
    CodePage codePage = codePageOf(header);
    std::vector<Field> fields;
    for (const ParadoxField& f : header.fields) {
        Field field{{}, sqlTypeOf(f.type)};
        if (!codePage.toUtf8(f.name, field.name))
            throw Error(cannotReadTable(fileName()) + "a field name holds a byte that code page "
                        + codePage.name() + " does not define");
        fields.push_back(std::move(field));
    }
    headerFields_ = header.fields;
    fields_ = std::move(fields);
    codePage_ = std::move(codePage);
}

const std::vector<Field>& ParadoxTableFile::fields()
{
    if (!codePage_)
        readHeader();
    return fields_;
}

std::unique_ptr<RecordReader> ParadoxTableFile::read()
{
    fields();
    return std::make_unique<ParadoxReader>(path_, memoPath(), headerFields_, *codePage_);
}

std::string ParadoxTableFile::whyReadOnly()
{
    return "table '" + fileName() + "' is a Paradox table; Paradox tables are read-only";
}

std::string ParadoxTableFile::encode(const Record&)
{
    throw Error(whyReadOnly());
}

void ParadoxTableFile::write(const ChangeSource&, std::vector<posix::FileWriter>&)
{
    throw Error(whyReadOnly());
}

} // namespace engine::files::paradox
