#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>

namespace engine::files {

class CsvContent;

// A CSV or TSV file as a table, in the dialect detected from the file (or
// fixed by its override file); numbers read as numbers. Texts are UTF-8 when
// the file's first non-ASCII bytes are, else in the code page of the options.
class CsvTable : public TableFile {
public:
    // `fallbackDelimiter` is the delimiter of a table of one column, which
    // the file cannot show.
    CsvTable(std::filesystem::path path, char fallbackDelimiter, FileOptions options);
    ~CsvTable() override;

    std::vector<std::filesystem::path> files() const override { return {path_}; }
    const std::vector<Field>& fields() override;
    std::unique_ptr<RecordReader> read() override;
    std::optional<std::int64_t> countRecords() override;
    LayoutGuess guess() override;
    std::string whyReadOnly() override { return {}; }
    bool damaged() const override;
    // The record's fields without its line end, in the file's delimiter,
    // quote and decimal mark, quoted only where they hold the delimiter, a
    // quote or a line break (or it would read as an empty line).
    std::string encode(const Record& values) override;
    // As encode(), but each field whose value is that of the record `id`
    // keeps the text it has there.
    std::string encodeReplacing(std::int64_t id, const Record& values) override;
    void write(const ChangeSource& changes, std::vector<posix::FileWriter>& targets) override;

private:
    CsvContent& content();
    std::string fieldText(const CellValue& value, int column);
    void appendField(std::string& record, const CellValue& value, int column, bool alone);

    std::filesystem::path path_;
    char fallbackDelimiter_;
    FileOptions options_;
    std::shared_ptr<CsvContent> content_;
};

} // namespace engine::files
