#pragma once

#include "engine/files/paradox/paradoxheader.h"

#include "engine/files/text/codepage.h"
#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::files::paradox {

// The TableFile of one Paradox table: its fields from the header, its
// records through ParadoxReader; every write refused.
class ParadoxTableFile : public TableFile {
public:
    ParadoxTableFile(std::filesystem::path path, FileOptions options);

    std::vector<std::filesystem::path> files() const override;
    const std::vector<Field>& fields() override;
    std::unique_ptr<RecordReader> read() override;
    std::string whyReadOnly() override;
    std::string encode(const Record& values) override;
    void write(const ChangeSource& changes, std::vector<posix::FileWriter>& targets) override;

private:
    void readHeader();
    CodePage codePageOf(const ParadoxHeader& header) const;
    std::filesystem::path memoPath() const;
    std::string fileName() const { return path_.filename().string(); }

    std::filesystem::path path_;
    FileOptions options_;
    std::vector<ParadoxField> headerFields_;
    std::vector<Field> fields_;
    std::optional<CodePage> codePage_;
};

} // namespace engine::files::paradox
