#pragma once

#include "engine/posix/filewriter.h"

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// A file written whole beside its place under a hidden name of its own
// (".out.csv.Ab12Cd.tarnwick-new"), then flushed to disk and renamed over
// the file, and the folder flushed, by commit(). Until then a file of that
// name stays as it was; destroyed before commit(), it removes what it wrote.
// A new file gets the mode that the umask leaves of 0666, one that replaces
// a file that file's mode. Symbolic links and what is not a regular file are
// refused: the name would stop being a link, or the rename would fail late.
// Failures throw Error "cannot save the result to '<name>': ...".
class SavedFile {
public:
    explicit SavedFile(std::filesystem::path path);
    ~SavedFile();
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    posix::FileWriter& out() { return *out_; }
    void commit();

private:
    void fail(const std::string& why) const;
    void create();

    std::filesystem::path path_;
    std::filesystem::path hidden_;
    std::string doing_;
    std::optional<mode_t> oldMode_;
    std::optional<posix::FileWriter> out_;
    bool committed_ = false;
};

} // namespace engine
