#include "engine/files/paradox/paradoxtable.h"

#include "engine/files/paradox/paradoxheader.h"
#include "engine/files/paradox/paradoxtablefile.h"
#include "engine/posix/filereader.h"

#include "engine/error.h"

namespace engine::files {

std::unique_ptr<TableFile> openParadoxTable(const std::filesystem::path& path,
                                            const FileOptions& options)
{
    return std::make_unique<paradox::ParadoxTableFile>(path, options);
}

bool isParadoxTable(const std::filesystem::path& path)
{
    try {
        const auto file = posix::FileReader::open(path, posix::FileReader::Kind::RegularOnly);
        std::string bytes(paradox::paradoxProbeSize, '\0');
        return file.readFully(0, bytes.data(), bytes.size())
            && paradox::looksLikeParadoxHeader(bytes, file.size());
    } catch (const Error&) {
        return false;
    }
}

} // namespace engine::files
