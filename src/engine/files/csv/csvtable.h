#pragma once

#include "engine/files/tablefile.h"

#include <filesystem>
#include <memory>

namespace engine::files {

class CsvContent;

// A CSV or TSV file as a table: the first record names the columns, every
// value is TEXT. Texts are UTF-8 when the file's first non-ASCII bytes are,
// else in the code page of the options.
class CsvTable : public TableFile {
public:
    CsvTable(std::filesystem::path path, char delimiter, FileOptions options);
    ~CsvTable() override;

    std::vector<std::filesystem::path> files() const override { return {path_}; }
    const std::vector<Field>& fields() override;
    std::unique_ptr<RecordReader> read() override;
    std::string whyReadOnly() override { return {}; }
    bool damaged() const override;
    // The record's fields without its line end, quoted only where they hold
    // the delimiter, a quote or a line break (or it would read as an empty line).
    std::string encode(const Record& values) override;
    void write(const Changes& changes, std::vector<posix::FileWriter>& targets) override;

private:
    CsvContent& content();
    std::string fieldText(const CellValue& value, int column);

    std::filesystem::path path_;
    char delimiter_;
    FileOptions options_;
    std::shared_ptr<CsvContent> content_;
};

} // namespace engine::files
