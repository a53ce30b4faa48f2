#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <string>

namespace engine::files {

// A file that has a table's name but that no format can read: every use
// fails with the message given, which names the file.
class UnreadableTable : public TableFile {
public:
    UnreadableTable(std::filesystem::path path, std::string message)
        : path_(std::move(path)), message_(std::move(message))
    {
    }

    std::vector<std::filesystem::path> files() const override { return {path_}; }
    const std::vector<Field>& fields() override { fail(); }
    std::unique_ptr<RecordReader> read() override { fail(); }
    std::string whyReadOnly() override { return message_; }
    std::string encode(const Record&) override { fail(); }
    void write(const ChangeSource&, std::vector<posix::FileWriter>&) override { fail(); }

private:
    [[noreturn]] void fail() const;

    std::filesystem::path path_;
    std::string message_;
};

} // namespace engine::files
